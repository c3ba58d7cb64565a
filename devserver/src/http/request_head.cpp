/*
 * Splits a header block into its request line and fields. parse() works on views into the block
 * and copies what it keeps, so the result does not depend on the caller's buffer. values() then
 * looks fields up by name.
 */
#include "http/request_head.h"

QList<QByteArray> RequestHead::values(QByteArrayView name) const
{
    QList<QByteArray> found;
    // Repeated fields are all returned in the order sent, which lets the policy refuse a second
    // Host or differing lengths.
    for (const auto &[key, value] : fields) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            found.append(value);
    }
    return found;
}

std::optional<RequestHead> RequestHead::parse(QByteArrayView block)
{
    QList<QByteArrayView> lines;
    for (qsizetype start = 0; start < block.size();) {
        qsizetype end = block.indexOf('\n', start);
        if (end < 0)
            end = block.size();
        QByteArrayView line = block.sliced(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        lines.append(line);
        start = end + 1;
    }
    // Empty lines before the request line are allowed; the block ends with one.
    while (!lines.isEmpty() && lines.first().isEmpty())
        lines.removeFirst();
    // An empty line left between fields has no colon and is refused below.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return std::nullopt;

    // Splitting at each space makes a doubled one visible: "GET  / HTTP/1.1" gives four parts and
    // is refused.
    const QList<QByteArray> requestLine = lines.takeFirst().toByteArray().split(' ');
    if (requestLine.size() != 3 || requestLine[0].isEmpty() || requestLine[1].isEmpty() ||
        !requestLine[2].startsWith("HTTP/1."))
        return std::nullopt;
    RequestHead head{requestLine[0], requestLine[1], {}};
    for (const QByteArrayView line : std::as_const(lines)) {
        const qsizetype colon = line.indexOf(':');
        // A folded line (leading white space) or a name with spaces is a smuggling attempt.
        if (colon <= 0 || line.first(colon).contains(' ') || line.first(colon).contains('\t'))
            return std::nullopt;
        // Cut at the first colon, so "Host: localhost:8080" keeps "localhost:8080" as its value.
        head.fields.append(
            {line.first(colon).toByteArray(), line.sliced(colon + 1).trimmed().toByteArray()});
    }
    return head;
}
