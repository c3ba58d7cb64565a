/*
 * Checks a new password on the spot and passes it to the auth store only when refusal() finds
 * nothing against it. Outcomes come back as signals, never as return values of save().
 */
#include "password_dialog_view_model.h"

#include "failure_text.h"

namespace mivo {

std::optional<QString> PasswordDialogViewModel::refusal(const QString &newPassword,
                                                        const QString &confirmation)
{
    // The mismatch is tested first, so "abc" against "abd" reports that and not the length.
    // "abcde" typed twice is too short with 5 units; 6 pass.
    if (newPassword != confirmation)
        return QStringLiteral("passwordsDoNotMatch");
    if (newPassword.size() < minimumLength)
        return QStringLiteral("passwordTooShort");
    return std::nullopt;
}

void PasswordDialogViewModel::save(const QString &currentPassword, const QString &newPassword,
                                   const QString &confirmation)
{
    if (const std::optional<QString> key = refusal(newPassword, confirmation)) {
        Q_EMIT noticeRequested(translatedText(*key));
        return;
    }
    changeTask(currentPassword, newPassword);
}

QCoro::Task<> PasswordDialogViewModel::changeTask(QString currentPassword, QString newPassword)
{
    if (!m_auth)
        co_return;
    QPointer self(this);
    const std::optional<QString> failure =
        co_await m_auth->changePassword(currentPassword, newPassword);
    if (!self)
        co_return;
    if (failure) {
        // Shown as it comes from the store, while the keys from refusal() are translated first.
        Q_EMIT noticeRequested(*failure);
        co_return;
    }
    Q_EMIT succeeded();
    Q_EMIT noticeRequested(translatedText(QStringLiteral("passwordChanged")));
}

} // namespace mivo
