// The authentication answer, against one the real obs-websocket 5.1 accepted.
#include "platform/linux/obs/ObsAuthentication.h"

#include <gtest/gtest.h>

namespace ondrala::linux_obs {
namespace {

struct AuthenticationCase {
    const char* password;
    const char* salt;
    const char* challenge;
    const char* answer;
};

void PrintTo(const AuthenticationCase& c, std::ostream* out) {
    *out << "password " << c.password;
}

class ObsAuthentication : public ::testing::TestWithParam<AuthenticationCase> {};

TEST_P(ObsAuthentication, AnswersTheChallenge) {
    const AuthenticationCase& c = GetParam();
    EXPECT_EQ(obsAuthenticationString(c.password, c.salt, c.challenge), QByteArray(c.answer));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ObsAuthentication,
    ::testing::Values(
        // Accepted by OBS 29.0.2's server.
        AuthenticationCase{"s3cret-Pw", "EUUFX0WB7CMiPMxWYR4i2PYoTPS/YIpigsDr0TdyVHk=",
                           "IB8/Y+RWr8fU48rL84EwY2+B+wfBBP4TWGU5cUKdwlo=",
                           "EZCkG7oeSK3UJ+OgHlMfrxX2s0lJj5CmRCYaIrGksMw="},
        // From the shell: S=$(printf %s "$PW$SALT" | openssl dgst -sha256 -binary | base64);
        // printf %s "$S$CH" | openssl dgst -sha256 -binary | base64
        AuthenticationCase{"", "salt", "challenge", "5fmcrqR0I7snYOpUX/Ac22UdSA81TwCyHqCr6eFQyyI="},
        // The password's UTF-8 bytes, with characters an ini reader might bend.
        AuthenticationCase{"p\xc3\xa4,ss;\"w\xc3\xb6rd", "salt", "challenge",
                           "uFwhUJ5F7tsr0bW31gFehfkdZLUNNJeoFp+GRXxduqQ="}));

} // namespace
} // namespace ondrala::linux_obs
