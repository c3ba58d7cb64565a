/*
 * Hands the loader one static table of the Qt makers for media facilities.
 */
#include "qt_media.h"

const mivo::MediaFactories *mivo_media_factories()
{
    static constexpr mivo::MediaFactories factories{
        &mivo::createQtAudioRecorder,
        &mivo::createQtAudioPlayerFactory,
        &mivo::createQtPhotoCamera,
    };
    return &factories;
}
