#pragma once

#include <QString>
#include <QWidget>

class QUrl;
class QWebEngineView;

// The browser pane: shows a local HTML file or folder given by its path. The
// web engine view is made on the first navigate, so a window holding a pane
// costs nothing until a page is opened. Local pages may not reach outside
// resources: navigation and requests to the network from them are refused.
class BrowserPane : public QWidget
{
    Q_OBJECT

public:
    explicit BrowserPane(QWidget *parent = nullptr);

    // Shows the file or folder at `path`, a plain file path.
    void navigate(const QString &path);
    // The path last asked for; empty before the first navigate.
    QString lastPath() const { return m_lastPath; }
    // The engine's view; nullptr before the first navigate.
    QWebEngineView *view() const { return m_view; }

    // Whether a page at `page` may load or go to `target`: a local page
    // may not reach the network.
    static bool mayLoad(const QUrl &page, const QUrl &target);

    // Test seam: with the engine off, navigate() only records the path, so
    // window tests run where the engine cannot (the offscreen platform).
    static void setEngineEnabled(bool enabled);
    static bool engineEnabled();

signals:
    void navigated(const QString &path);
    void loadFinished(bool ok);

protected:
    void changeEvent(QEvent *event) override;

private:
    void makeView();
    void followPalette();

    QString m_lastPath;
    QWebEngineView *m_view = nullptr;
};
