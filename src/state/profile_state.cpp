#include "profile_state.h"

#include "api_client.h"
#include "auth_state.h"
#include "client_log.h"
#include "platform.h"
#include "server_address.h"

#include <QPointer>

namespace mivo {

ProfileState::ProfileState(ApiClient &api, AuthState &auth, Platform &platform, QObject *parent)
    : QObject(parent), m_api(api), m_auth(auth), m_platform(platform), m_userId(auth.userId())
{
    connect(&auth, &AuthState::changed, this, &ProfileState::changed);
}

const std::optional<User> &ProfileState::user() const
{
    return m_auth.user();
}

QString ProfileState::pictureAddress() const
{
    const std::optional<User> &account = user();
    if (!account)
        return {};
    return absoluteServerAddress(account->avatarUrl, m_api.baseUrl()).value_or(QString());
}

bool ProfileState::stillSignedIn() const
{
    return !m_userId.isEmpty() && m_auth.userId() == m_userId;
}

QCoro::Task<bool> ProfileState::rename(QString displayName)
{
    if (!stillSignedIn())
        co_return false;
    co_return co_await m_auth.updateProfile(std::nullopt, std::move(displayName));
}

QString ProfileState::pictureMimeType(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const bool png = dot >= 0 && fileName.mid(dot).compare(u".png", Qt::CaseInsensitive) == 0;
    return png ? QStringLiteral("image/png") : QStringLiteral("image/jpeg");
}

QCoro::Task<ProfileState::PictureOutcome> ProfileState::changePicture()
{
    QPointer self(this);
    const std::optional<PickedFile> picked = co_await m_platform.filePicker().pickImage();
    // The picker may stay open long: the user may have signed out meanwhile.
    if (!picked || !self || !stillSignedIn())
        co_return PictureOutcome::Unchanged;
    try {
        const UploadResult uploaded = co_await m_api.uploadFileFromPath(
            picked->path, picked->name, pictureMimeType(picked->name));
        if (!self || !stillSignedIn())
            co_return PictureOutcome::Unchanged;
        co_await m_auth.updateProfile(uploaded.url, std::nullopt);
    } catch (const std::exception &failure) {
        qCWarning(lcClient) << "picture upload failed:" << failure.what();
        co_return PictureOutcome::Failed;
    }
    co_return PictureOutcome::Changed;
}

} // namespace mivo
