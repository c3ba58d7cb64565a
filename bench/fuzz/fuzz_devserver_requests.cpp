// Feeds arbitrary bytes to what the development server does with a request before any route
// runs: the framing and judging of header blocks (split at a fuzzer-chosen point, as TCP may
// split them), path decoding, and JSON body decoding with the length rules. Any crash,
// sanitizer report or broken invariant below is a finding.
#include "http/request_framing.h"
#include "http/request_head.h"
#include "http/request_policy.h"
#include "routes/api_router.h"
#include "routes/text_limits.h"
#include "storage/json_fields.h"

#include <QJsonDocument>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const qsizetype split = bytes.isEmpty() ? 0 : data[0] % (bytes.size() + 1);

    static const RequestPolicy policy(HostAllowList(QHostAddress::LocalHost, {}),
                                      {.json = 4096, .upload = 65536, .uploadText = {}});
    // Whole, and in two pieces: the verdict must not depend on how the bytes arrived.
    RequestFraming whole(policy);
    RequestFraming pieces(policy);
    const auto once = whole.feed(bytes);
    pieces.feed(QByteArrayView(bytes).first(split));
    const auto twice = pieces.feed(QByteArrayView(bytes).sliced(split));
    if (once.has_value() != twice.has_value() || whole.upgraded() != pieces.upgraded() ||
        (once && once->status != twice->status))
        std::abort();
    if (once && once->toHttp().isEmpty())
        std::abort();

    if (const auto head = RequestHead::parse(bytes)) {
        policy.judge(*head);
        ApiRouter::pathSegments(QUrl(QString::fromLatin1(head->target)));
    }

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (document.isObject()) {
        const QJsonObject body = document.object();
        bool wrongType = false;
        for (const QString &key : body.keys())
            TextLimits::tooLong(key, JsonFields::text(body, key, &wrongType), TextLimits::Url);
    }
    return 0;
}
