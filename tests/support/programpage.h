#pragma once

// The program's own pages in the main window's pane (a test's steps, the
// results), read and answered as a person does, without the web engine:
// the page's text, its forms filled and sent, its links followed.
#include "controls/browserpane.h"
#include "reader/main.h"
#include "support/drive.h"

#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>
#include <QUrl>
#include <QUrlQuery>
#include <stdexcept>

namespace ProgramPage {

using namespace Qt::StringLiterals;

inline BrowserPane *pane()
{
    return Drive::child<BrowserPane>(FRMMain, "WebBrowser1");
}

// The page shown, as a person reads it: its text without the markup.
inline QString shownText()
{
    QTextDocument page;
    page.setHtml(pane()->lastProgramPage());
    return page.toPlainText().simplified();
}

// Whether the test started has been read and is shown (or its error).
inline bool testShown()
{
    return QTest::qWaitFor([] { return !pane()->lastProgramPage().contains(u"id=\"loading\""_s); }, 20000);
}

// The page's form as a browser fills and sends it: the options and boxes
// found by what the person reads beside them.
class Form
{
public:
    Form()
        : m_html(pane()->lastProgramPage())
    {
        const QRegularExpression action(u"<form action=\"([^\"]+)\""_s);
        m_url = QUrl(action.match(m_html).captured(1));
        const QRegularExpression hidden(u"<input type=\"hidden\" name=\"([^\"]+)\" value=\"([^\"]*)\""_s);
        for (const auto &field : hidden.globalMatch(m_html))
            m_query.addQueryItem(field.captured(1), field.captured(2));
        // A pair's box left alone is sent empty.
        const QRegularExpression pair(u"<input id=\"[^\"]+\" name=\"([^\"]+)\" list="_s);
        for (const auto &field : pair.globalMatch(m_html))
            m_query.addQueryItem(field.captured(1), QString());
    }

    bool hasForm() const { return m_url.isValid() && !m_url.isEmpty(); }

    // Ticks the option or box that reads `label`.
    Form &choose(const QString &label)
    {
        const QRegularExpression option(u"<label><input type=\"(?:radio|checkbox)\" name=\"([^\"]+)\" value=\"([^\"]+)\"[^>]*> "_s +
                                        QRegularExpression::escape(label.toHtmlEscaped()) + u"</label>"_s);
        const QRegularExpressionMatch found = option.match(m_html);
        if (!found.hasMatch())
            throw std::runtime_error("no option " + label.toStdString());
        m_query.addQueryItem(found.captured(1), found.captured(2));
        return *this;
    }

    // Picks `choice` from the list the box beside `label` offers.
    Form &pick(const QString &label, const QString &choice)
    {
        const QRegularExpression row(u"<label for=\"(m\\d+)\">"_s + QRegularExpression::escape(label.toHtmlEscaped()) +
                                     u"</label></td><td><input id=\"m\\d+\" name=\"(m\\d+)\" list=\"([^\"]+)\""_s);
        const QRegularExpressionMatch found = row.match(m_html);
        if (!found.hasMatch())
            throw std::runtime_error("no box " + label.toStdString());
        const QRegularExpression list(u"<datalist id=\""_s + found.captured(3) + u"\">(.*?)</datalist>"_s);
        if (!list.match(m_html).captured(1).contains(u"<option value=\""_s + choice.toHtmlEscaped() + u"\">"_s))
            throw std::runtime_error("no choice " + choice.toStdString());
        m_query.removeAllQueryItems(found.captured(2));
        m_query.addQueryItem(found.captured(2), encoded(choice));
        return *this;
    }

    // Types into the page's text box.
    Form &type(const QString &text)
    {
        const QRegularExpression box(u"<input type=\"text\" name=\"([^\"]+)\""_s);
        const QRegularExpressionMatch found = box.match(m_html);
        if (!found.hasMatch())
            throw std::runtime_error("no text box");
        m_query.addQueryItem(found.captured(1), encoded(text));
        return *this;
    }

    // Presses the button that reads `caption`.
    void press(const QString &caption)
    {
        const QRegularExpression button(u"<button type=\"submit\" name=\"([^\"]+)\" value=\"([^\"]+)\"[^>]*>"_s +
                                        QRegularExpression::escape(caption) + u"</button>"_s);
        const QRegularExpressionMatch found = button.match(m_html);
        if (!found.hasMatch())
            throw std::runtime_error("no button " + caption.toStdString());
        m_query.addQueryItem(found.captured(1), found.captured(2));
        QUrl sent = m_url;
        sent.setQuery(m_query.query(QUrl::FullyEncoded), QUrl::StrictMode);
        emit pane()->programRequested(sent);
    }

private:
    // A value as a form sends it.
    static QString encoded(const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)).replace(u"%20"_s, u"+"_s); }

    QString m_html;
    QUrl m_url;
    QUrlQuery m_query;
};

// Follows the link that reads `text`, as a click on it does.
inline void followLink(const QString &text)
{
    const QRegularExpression link(u"<a href=\"([^\"]+)\">"_s + QRegularExpression::escape(text.toHtmlEscaped()) + u"</a>"_s);
    const QRegularExpressionMatch found = link.match(pane()->lastProgramPage());
    if (!found.hasMatch())
        throw std::runtime_error("no link " + text.toStdString());
    QTextDocument decode;
    decode.setHtml(found.captured(1));
    emit pane()->programRequested(QUrl(decode.toPlainText(), QUrl::StrictMode));
}

} // namespace ProgramPage
