/*
 * Two SHA-256 rounds: the first digest enters the second as its 44 characters of base64 text, not
 * as 32 raw bytes, ahead of the challenge.
 */
#include "platform/linux/obs/ObsAuthentication.h"

#include <QCryptographicHash>

namespace ondrala::linux_obs {

QByteArray obsAuthenticationString(const QByteArray& password, const QByteArray& salt,
                                   const QByteArray& challenge) {
    const QByteArray secret =
        QCryptographicHash::hash(password + salt, QCryptographicHash::Sha256).toBase64();
    return QCryptographicHash::hash(secret + challenge, QCryptographicHash::Sha256).toBase64();
}

} // namespace ondrala::linux_obs
