/*
 * Derives the icon and display name of a file message from its MIME type and name, and opens the
 * file on request. Each setter stores a changed input and emits inputsChanged, so bound properties
 * are read again. open() checks its preconditions and starts a coroutine, which fetches the file
 * and hands the resulting path to the same MessageFiles object. m_opening is set while the fetch
 * runs and blocks a second one.
 */
#include "file_content_view_model.h"

#include "failure_text.h"

namespace mivo {

namespace {

struct IconRule
{
    QStringList mimeContains;
    QStringList mimeStartsWith;
    QStringList nameEndsWith;
    QString icon;
};

} // namespace

QString FileContentViewModel::iconForFile(const QString &mime, const QString &fileName)
{
    // The order matters: the first rule that matches wins, whether by type or by name. text/html
    // must stand before the broader text/, and text/plain with the name a.csv gets table_chart,
    // because the spreadsheet rule's name test comes before the text rule.
    static const QList<IconRule> rules = {
        {{u"pdf"_qs}, {}, {u".pdf"_qs}, u"picture_as_pdf"_qs},
        {{u"word"_qs}, {}, {u".doc"_qs, u".docx"_qs}, u"description"_qs},
        {{u"spreadsheet"_qs, u"excel"_qs},
         {},
         {u".xls"_qs, u".xlsx"_qs, u".csv"_qs},
         u"table_chart"_qs},
        {{u"presentation"_qs, u"powerpoint"_qs}, {}, {u".ppt"_qs, u".pptx"_qs}, u"slideshow"_qs},
        {{}, {u"text/html"_qs}, {u".html"_qs, u".htm"_qs}, u"code"_qs},
        {{}, {u"text/"_qs}, {u".txt"_qs, u".md"_qs}, u"article"_qs},
        {{u"zip"_qs, u"rar"_qs, u"tar"_qs}, {}, {u".zip"_qs, u".rar"_qs}, u"folder_zip"_qs},
    };
    // The rules are written in lower case, so REPORT.PDF matches .pdf only after this step.
    const QString type = mime.toLower();
    const QString name = fileName.toLower();
    for (const IconRule &rule : rules) {
        const bool matches =
            std::any_of(rule.mimeContains.begin(), rule.mimeContains.end(),
                        [&](const QString &part) { return type.contains(part); }) ||
            std::any_of(rule.mimeStartsWith.begin(), rule.mimeStartsWith.end(),
                        [&](const QString &start) { return type.startsWith(start); }) ||
            std::any_of(rule.nameEndsWith.begin(), rule.nameEndsWith.end(),
                        [&](const QString &end) { return name.endsWith(end); });
        if (matches)
            return rule.icon;
    }
    return u"insert_drive_file"_qs;
}

void FileContentViewModel::setFiles(MessageFiles *files)
{
    if (files == m_files)
        return;
    m_files = files;
    Q_EMIT inputsChanged();
}

void FileContentViewModel::setMediaUrl(const QString &value)
{
    if (value == m_mediaUrl)
        return;
    m_mediaUrl = value;
    Q_EMIT inputsChanged();
}

void FileContentViewModel::setMediaName(const QString &value)
{
    if (value == m_mediaName)
        return;
    m_mediaName = value;
    Q_EMIT inputsChanged();
}

void FileContentViewModel::setMediaMime(const QString &value)
{
    if (value == m_mediaMime)
        return;
    m_mediaMime = value;
    Q_EMIT inputsChanged();
}

QString FileContentViewModel::displayName() const
{
    return m_mediaName.isEmpty() ? QStringLiteral("File") : m_mediaName;
}

void FileContentViewModel::open()
{
    const QUrl url(m_mediaUrl);
    if (m_mediaUrl.isEmpty() || !url.isValid() || !m_files || m_opening)
        return;
    fetchAndOpen(url, m_mediaName.isEmpty() ? QStringLiteral("file") : m_mediaName);
}

QCoro::Task<> FileContentViewModel::fetchAndOpen(QUrl url, QString name)
{
    // Either object can be destroyed while the fetch is suspended, so both are held weakly and
    // tested again before use.
    QPointer self(this);
    QPointer<MessageFiles> files = m_files;
    m_opening = true;
    Q_EMIT openingChanged();
    QString path;
    try {
        path = co_await files->fetch(url, name);
    } catch (const std::exception &failure) {
        if (self) {
            m_opening = false;
            Q_EMIT openingChanged();
            Q_EMIT openFailed(userFacingError(failure));
        }
        co_return;
    }
    if (!self)
        co_return;
    // Cleared before the file is opened, so isOpening covers the fetch alone.
    m_opening = false;
    Q_EMIT openingChanged();
    if (files)
        files->open(path);
}

} // namespace mivo
