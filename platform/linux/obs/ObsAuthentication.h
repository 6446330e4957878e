#pragma once
// The answer obs-websocket expects to its authentication challenge.
#include <QByteArray>

namespace ondrala::linux_obs {

// base64(sha256(base64(sha256(password + salt)) + challenge)), with the salt
// and the challenge as the server's Hello sends them (base64 text, used as is).
QByteArray obsAuthenticationString(const QByteArray& password, const QByteArray& salt,
                                   const QByteArray& challenge);

} // namespace ondrala::linux_obs
