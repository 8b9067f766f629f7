// The texts built into the program for the signer checks: the publisher's
// and the driver's accepted signer, as the build settings TG_PUBLISHER and
// TG_DRIVER_SIGNER (empty: the publisher) give them.
#include <gtest/gtest.h>

#include "platform/authenticity.h"
#include "platform/linux/built_in_trust.h"
#include "platform/signature_trust.h"

namespace {

TEST(BuiltInTrust, NamesThePublisherAndTheDriverSignerOfTheBuildSettings) {
    EXPECT_EQ(BuiltInSignatureTrust().publisher(), TG_TEST_PUBLISHER);
    EXPECT_EQ(BuiltInSignatureTrust(ExpectedSigner::kPublisher).publisher(), TG_TEST_PUBLISHER);
    EXPECT_EQ(BuiltInSignatureTrust(ExpectedSigner::kDriverSigner).publisher(),
              TG_TEST_DRIVER_SIGNER);
    // Both trust the same roots.
    EXPECT_EQ(BuiltInSignatureTrust(ExpectedSigner::kDriverSigner).rootCount(),
              BuiltInSignatureTrust().rootCount());
}

}  // namespace
