// Feeds arbitrary bytes, read as UTF-8, through the whole Markdown engine as a message bubble
// uses it: parse, build the document, lay it out at a bubble's width and again at the width it
// asks for, hit-test and paint. The first byte picks the side and the width.
#include "markdown_document.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Fontconfig loses some of what it allocates when a font is first matched; a text that needs a
// new fallback font would otherwise be reported as leaking.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Text layout needs the font database, which needs a GUI application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool isMe = (data[0] & 1) != 0;
    const qreal width = 40 + (data[0] >> 1) * 3;
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));

    mivo::MarkdownDocument markdown(text, isMe);
    markdown.layout(width);
    markdown.layout(std::max<qreal>(1, markdown.neededWidth()));
    markdown.linkAt(QPointF(width / 2, 8));
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    markdown.paint(painter);
    return 0;
}
