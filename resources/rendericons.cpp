// Build tool: draws each SVG picture given as PNG files in OUTDIR, at its
// size and at twice it (name.png, name@2x.png), and writes OUTDIR/icons.qrc
// listing them under /icons. The program then shows ready pictures instead
// of parsing and drawing SVG at every start-up.
//   rendericons OUTDIR SIZE FILE.svg...
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: rendericons OUTDIR SIZE FILE.svg...\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    const int size = QByteArray(argv[2]).toInt();
    QString qrc = QStringLiteral("<RCC>\n  <qresource prefix=\"/icons\">\n");
    for (int i = 3; i < argc; ++i) {
        const QString svg = QString::fromLocal8Bit(argv[i]);
        const QIcon icon(svg);
        const QString name = QFileInfo(svg).completeBaseName();
        for (const auto &[scale, suffix] : {std::pair{1, ""}, std::pair{2, "@2x"}}) {
            const QString file = name + QLatin1String(suffix) + QStringLiteral(".png");
            const QPixmap picture = icon.pixmap(QSize(size, size) * scale);
            if (picture.isNull() || !picture.save(outDir + QLatin1Char('/') + file)) {
                std::fprintf(stderr, "rendericons: cannot draw %s\n", qPrintable(svg));
                return 1;
            }
            qrc += QStringLiteral("    <file>%1</file>\n").arg(file);
        }
    }
    qrc += QStringLiteral("  </qresource>\n</RCC>\n");
    QFile out(outDir + QStringLiteral("/icons.qrc"));
    if (!out.open(QIODevice::WriteOnly) || out.write(qrc.toUtf8()) < 0) {
        std::fprintf(stderr, "rendericons: cannot write %s\n", qPrintable(out.fileName()));
        return 1;
    }
    return 0;
}
