// Feeds arbitrary bytes to the answer parser and the record decoders. Any outcome but a thrown
// decoding failure or an ApiException is a crash the fuzzer reports.
#include "api_client.h"
#include "api_errors.h"
#include "bot.h"
#include "conversation.h"
#include "message.h"
#include "user.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

// Spends the first two input bytes on choosing the status, content type and decoder, and treats
// the rest as the response body. A parsed object then goes to one of four record decoders, whose
// results are dropped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Exactly two bytes still run, with an empty body.
    if (size < 2)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 2, qsizetype(size - 2));
    static const QByteArray contentTypes[] = {"application/json", "text/html; charset=utf-8",
                                              "application/json; charset=us-ascii", ""};
    // Gives even statuses from 100 to 610: a byte of 50 makes 200, while 201 or 401 cannot come
    // up.
    const int status = 100 + data[0] * 2;
    try {
        const QJsonObject object =
            mivo::ApiClient::parseResponse(status, contentTypes[data[1] % 4], bytes);
        // Uses the two bits above those that chose the content type, so the choices are
        // independent: 6 pairs content type 2 with decoder 1.
        switch (data[1] / 4 % 4) {
        case 0:
            mivo::User::fromJson(object).toJson();
            break;
        case 1:
            mivo::Conversation::fromJson(object).title();
            break;
        case 2: {
            const mivo::Message message = mivo::Message::fromJson(object);
            message.fullMediaUrl(QStringLiteral("https://h.example/"));
            message.copyWith(QString(), 1);
            break;
        }
        default:
            mivo::Bot::fromJson(object);
        }
    } catch (const mivo::ApiException &) {
    } catch (const mivo::DecodeError &) {
    }
    return 0;
}
