// The setup program's service-manager calls and its stop wait, against
// real service processes.
#include <gtest/gtest.h>

#include "platform/service_control.h"
#include "services_fixture.h"

namespace {

// Runs the installed check and the stop wait against stub services made by the fixture: one that
// obeys a stop, one that ignores it and one that is never started. The tests that stop a service
// first wait for SERVICE_RUNNING, so their result cannot come from a service that is still
// starting.
class ServiceControlTest : public tgtest::ServicesTest {};

TEST_F(ServiceControlTest, OpenWithAllAccessTellsInstalledFromNot) {
    SC_HANDLE manager = OpenServiceManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(IsServiceInstalled(manager, "TestControlA"));
    CreateStub("TestControlA", "serve");
    // The same name in other letter case: the lookup must not depend on case.
    EXPECT_TRUE(IsServiceInstalled(manager, "testcontrola"));
    SC_HANDLE service = OpenManagedService(manager, "TestControlA");
    ASSERT_NE(service, nullptr);
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(CloseServiceHandle(nullptr));
    EXPECT_EQ(GetLastError(), 0xdeadbeefu) << "closing null leaves the last error alone";
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

TEST_F(ServiceControlTest, StopWaitEndsOnceTheServiceHasStopped) {
    SC_HANDLE service = CreateStub("TestControlB", "serve");
    ASSERT_TRUE(Start(service));
    ASSERT_TRUE(WaitForState(service, SERVICE_RUNNING));
    EXPECT_TRUE(StopServiceAndWait(service));
    EXPECT_EQ(Status(service).dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
}

TEST_F(ServiceControlTest, StopWaitGivesUpOnAServiceThatDoesNotStop) {
    SC_HANDLE service = CreateStub("TestControlC", "serve --ignore-stop");
    ASSERT_TRUE(Start(service));
    ASSERT_TRUE(WaitForState(service, SERVICE_RUNNING));
    EXPECT_FALSE(StopServiceAndWait(service));
    // False alone could also mean a failed call, so the state confirms that the service outlived
    // the wait.
    EXPECT_EQ(Status(service).dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
}

TEST_F(ServiceControlTest, StopWaitOnAStoppedServiceEndsAtOnce) {
    SC_HANDLE service = CreateStub("TestControlD", "serve");
    // Created but not started, so the wait has to accept the first state it reads.
    EXPECT_TRUE(WaitForServiceStop(service));
}

}  // namespace
