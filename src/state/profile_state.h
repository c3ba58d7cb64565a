#pragma once

#include "user.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <optional>

namespace mivo {

class ApiClient;
class AuthState;
class Platform;

// The signed-in account as its owner sees and changes it: name and picture. The values are
// the authentication store's, so a change shows wherever the account does.
class ProfileState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the session")

public:
    ProfileState(ApiClient &api, AuthState &auth, Platform &platform, QObject *parent = nullptr);

    // None once the login has ended.
    const std::optional<User> &user() const;
    // The account's picture as an address the image loader can fetch; empty without one.
    QString pictureAddress() const;

    // False when the server refused it or could not be reached; the name then stays.
    QCoro::Task<bool> rename(QString displayName);

    enum class PictureOutcome
    {
        // Nothing was picked, or the login ended meanwhile.
        Unchanged,
        Changed,
        // The upload failed; a refused change is seen as the picture staying as it was.
        Failed,
    };
    // Lets the user pick a picture, uploads it and makes it the account's.
    QCoro::Task<PictureOutcome> changePicture();

    // Pictures are sent as PNG when named so, as JPEG otherwise.
    static QString pictureMimeType(const QString &fileName);

Q_SIGNALS:
    // The account's name, picture or phone changed, or the login ended.
    void changed();

private:
    // Whether the account this was made for is still the one signed in.
    bool stillSignedIn() const;

    ApiClient &m_api;
    AuthState &m_auth;
    Platform &m_platform;
    const QString m_userId;
};

} // namespace mivo
