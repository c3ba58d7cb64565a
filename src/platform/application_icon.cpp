/*
 * Builds one icon from PNG resources, one per listed size up to the limit.
 */
#include "application_icon.h"

namespace mivo {

QIcon applicationIcon(int largest)
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
        // A limit of 48 adds 16, 24, 32 and 48; below 16 the icon stays empty.
        if (size <= largest)
            icon.addFile(QStringLiteral(":/Mivo/icons/mivo-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

} // namespace mivo
