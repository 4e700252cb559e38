#pragma once

#include <QString>
#include <QWidget>

class QUrl;
class QWebEngineView;

// The browser pane: shows a local HTML file or folder given by its path. The
// web engine is a library of its own, loaded with the view on the first
// navigate or warmUp(), so a window holding a pane costs nothing until then.
// Local pages may not reach outside resources: navigation and requests to the
// network from them are refused.
class BrowserPane : public QWidget
{
    Q_OBJECT

public:
    explicit BrowserPane(QWidget *parent = nullptr);

    // Shows the file or folder at `path`, a plain file path.
    void navigate(const QString &path);
    // The path last asked for; empty before the first navigate.
    QString lastPath() const { return m_lastPath; }
    // The engine's view; nullptr before the first navigate or warmUp().
    QWebEngineView *view() const { return m_view; }
    // Loads the engine and starts its helper processes on a blank,
    // see-through view, so that the first navigate is quick. For idle time:
    // it blocks for a moment. Does nothing once the view exists, or with the
    // engine off.
    void warmUp();

    // Whether a page at `page` may load or go to `target`: a local page
    // may not reach the network.
    static bool mayLoad(const QUrl &page, const QUrl &target);

    // Test seam: with the engine off, navigate() only records the path, so
    // window tests run where the engine cannot (the offscreen platform).
    static void setEngineEnabled(bool enabled);

signals:
    void navigated(const QString &path);
    void loadFinished(bool ok);

protected:
    void changeEvent(QEvent *event) override;

private:
    void viewLoadFinished(bool ok);
    void makeView();
    void followPalette();

    QString m_lastPath;
    QWebEngineView *m_view = nullptr;
};
