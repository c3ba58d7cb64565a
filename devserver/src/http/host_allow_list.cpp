/*
 * Compares a request's Host value with a fixed list of names. The constructor fills the list and
 * allows() cuts off the port. Both sides pass operator or client text through normalizedName(), so
 * the comparison is plain string equality.
 */
#include "http/host_allow_list.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

QString bracketed(const QHostAddress &address)
{
    const QString text = address.toString().toLower();
    return address.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + text + u']' : text;
}

} // namespace

HostAllowList::HostAllowList(const QHostAddress &listenAddress, const QStringList &extraNames)
    : m_names{u"localhost"_s, u"127.0.0.1"_s, u"[::1]"_s}
{
    if (!listenAddress.isNull())
        m_names.append(bracketed(listenAddress));
    for (const QString &name : extraNames) {
        // A name that does not normalize is skipped without a message, so it simply never matches.
        const QString normalized = normalizedName(name);
        if (!normalized.isEmpty())
            m_names.append(normalized);
    }
}

QString HostAllowList::normalizedName(const QString &name)
{
    if (name.startsWith(u'[') && name.endsWith(u']')) {
        // Parsing and printing again gives one spelling per address: "[0:0:0:0:0:0:0:1]" becomes
        // "[::1]". An IPv4 address in brackets yields an empty string.
        const QHostAddress address(name.mid(1, name.size() - 2));
        return address.protocol() == QAbstractSocket::IPv6Protocol ? bracketed(address) : QString();
    }
    // Labels of letters, digits and hyphens; this also covers IPv4 addresses.
    static const QRegularExpression dnsName(
        u"^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}"
        "[A-Za-z0-9])?)*$"_s);
    return name.size() <= 253 && dnsName.match(name).hasMatch() ? name.toLower() : QString();
}

bool HostAllowList::allows(QByteArrayView host) const
{
    QByteArrayView name = host.trimmed();
    // The port starts after the last ':' that follows the closing bracket of an IPv6 literal.
    const qsizetype bracket = name.lastIndexOf(']');
    const qsizetype colon = name.lastIndexOf(':');
    // In "[::1]:8080" the colon at 5 follows the bracket at 4, so a port is cut off. In "[::1]"
    // the last colon is at 2, inside the literal. Without either character both are -1 and the
    // whole value is the name.
    if (colon > bracket) {
        const QByteArrayView portText = name.sliced(colon + 1);
        bool ok = false;
        const uint port = portText.toUInt(&ok);
        // An empty port, as in "localhost:", fails to parse. The upper bound is needed because a
        // uint also holds 65536 and more.
        if (!ok || portText.startsWith('+') || port == 0 || port > 65535)
            return false;
        name = name.first(colon);
    }
    const QString normalized = normalizedName(QString::fromLatin1(name));
    return !normalized.isEmpty() && m_names.contains(normalized);
}
