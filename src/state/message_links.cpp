#include "message_links.h"

#include "media_files.h"
#include "platform.h"

namespace mivo {

bool MessageLinks::open(Platform &platform, const QString &target)
{
    const std::optional<QUrl> url = MediaFiles::linkToOpen(target);
    if (url)
        platform.urlOpener().open(*url);
    return url.has_value();
}

} // namespace mivo
