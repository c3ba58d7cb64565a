/*
 * Puts off loading the media library until a recorder, player factory or camera is first called.
 * Each lazy class passes its calls to an OnFirstUse, which fetches the library's table of makers,
 * calls the one it was given and keeps the result. Creating the lazy objects therefore loads
 * nothing, and several of them can share one MediaLibrary, which tries to load only once.
 */
#include "lazy_media.h"

namespace mivo {

namespace {

template<class Interface> using Factory = std::unique_ptr<Interface> (*)();

// One facility of the library, made on first use: by the library's `make`, or `Fallback` when
// the library is not there.
template<class Interface, class Fallback> class OnFirstUse
{
public:
    OnFirstUse(std::shared_ptr<MediaLibrary> library, Factory<Interface> MediaFactories::*make)
        : m_library(std::move(library)), m_make(make)
    {
    }

    Interface &get()
    {
        if (!m_real) {
            const MediaFactories *factories = m_library->factories();
            // No table and a maker that returns null both lead to the fallback, so the reference
            // returned below has an object behind it. Whichever is stored stays: after a fallback,
            // the library is not asked again.
            m_real = factories ? (factories->*m_make)() : nullptr;
            if (!m_real)
                m_real = std::make_unique<Fallback>();
        }
        return *m_real;
    }

private:
    // Declared before m_real, so the object made by the library is destroyed before this share of
    // the library is given up.
    std::shared_ptr<MediaLibrary> m_library;
    Factory<Interface> MediaFactories::*m_make;
    std::unique_ptr<Interface> m_real;
};

class LazyAudioRecorder final : public AudioRecorder
{
public:
    explicit LazyAudioRecorder(std::shared_ptr<MediaLibrary> library)
        : m_real(std::move(library), &MediaFactories::createAudioRecorder)
    {
    }

    QCoro::Task<bool> requestAccess() override { return m_real.get().requestAccess(); }
    QCoro::Task<bool> start(QString path) override { return m_real.get().start(std::move(path)); }
    QCoro::Task<std::optional<QString>> stop() override { return m_real.get().stop(); }

private:
    OnFirstUse<AudioRecorder, UnavailableAudioRecorder> m_real;
};

class LazyAudioPlayerFactory final : public AudioPlayerFactory
{
public:
    explicit LazyAudioPlayerFactory(std::shared_ptr<MediaLibrary> library)
        : m_real(std::move(library), &MediaFactories::createAudioPlayerFactory)
    {
    }

    // Only the factory is kept between calls; the player it returns belongs to the caller.
    std::unique_ptr<AudioPlayer> create() override { return m_real.get().create(); }

private:
    OnFirstUse<AudioPlayerFactory, SilentAudioPlayerFactory> m_real;
};

class LazyPhotoCamera final : public PhotoCamera
{
public:
    explicit LazyPhotoCamera(std::shared_ptr<MediaLibrary> library)
        : m_real(std::move(library), &MediaFactories::createPhotoCamera)
    {
    }

    bool isAvailable() const override { return m_real.get().isAvailable(); }
    std::unique_ptr<CameraPreview> open() override { return m_real.get().open(); }

private:
    // Asking whether there is a camera is the first use as much as opening it.
    mutable OnFirstUse<PhotoCamera, UnavailablePhotoCamera> m_real;
};

} // namespace

std::unique_ptr<AudioRecorder> createLazyAudioRecorder(std::shared_ptr<MediaLibrary> library)
{
    return std::make_unique<LazyAudioRecorder>(std::move(library));
}

std::unique_ptr<AudioPlayerFactory>
createLazyAudioPlayerFactory(std::shared_ptr<MediaLibrary> library)
{
    return std::make_unique<LazyAudioPlayerFactory>(std::move(library));
}

std::unique_ptr<PhotoCamera> createLazyPhotoCamera(std::shared_ptr<MediaLibrary> library)
{
    return std::make_unique<LazyPhotoCamera>(std::move(library));
}

} // namespace mivo
