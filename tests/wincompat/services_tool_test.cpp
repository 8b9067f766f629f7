// The wincompat tool's service commands (sc, shutdown, reboot), run as a
// separate process on the test's machine: their output in the manner of
// sc.exe, their errors and exit codes, and what a shutdown and a restart do.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "database.h"
#include "services_fixture.h"

namespace tgtest {
namespace {

using namespace std::chrono_literals;

const char kSessionManager[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";

void ExecuteSql(const std::string& sql) {
    DWORD error = wincompat::RunTransaction(true, [&](sqlite3* db) -> DWORD {
        return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK ? ERROR_SUCCESS
                                                                                     : ERROR_BADDB;
    });
    ASSERT_EQ(error, 0u) << sql;
}

bool ProcessEnded(const wincompat::ProcessIdentity& process) {
    return WaitFor([&] { return !wincompat::ProcessIsAlive(process); }, 10s);
}

wincompat::ProcessIdentity IdentityOf(DWORD pid) {
    wincompat::ProcessIdentity identity{static_cast<pid_t>(pid), 0};
    wincompat::ReadProcessStartTime(identity.pid, &identity.startTime);
    return identity;
}

// Writes PendingFileRenameOperations as MoveFileExA leaves it: pairs of
// "\??\source" and the destination ("" to delete, "!\??\..." to replace).
void SetPendingOperations(const std::vector<std::string>& strings) {
    std::string data;
    for (const std::string& text : strings) data += text + '\0';
    data += '\0';
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(
        RegSetValueExA(key, "PendingFileRenameOperations", 0, REG_MULTI_SZ,
                       reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size())),
        ERROR_SUCCESS);
    RegCloseKey(key);
}

LSTATUS QueryPendingOperations() {
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_READ, &key);
    if (status) return status;
    DWORD size = 0;
    status = RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr, nullptr, &size);
    RegCloseKey(key);
    return status;
}

std::string DatabasePath(const ScratchMachine& machine) {
    return machine.systemDirectory() + "/config/machine.db";
}

// What a crash or a careless hand leaves of the machine database. This
// process lets go of its connection first.
void CorruptDatabase(const ScratchMachine& machine) {
    wincompat::CloseMachineDatabase();
    WriteFile(DatabasePath(machine), std::string(8192, 'x'));
    for (const char* suffix : {"-wal", "-shm"}) unlink((DatabasePath(machine) + suffix).c_str());
}

void RemoveDatabase(const ScratchMachine& machine) {
    wincompat::CloseMachineDatabase();
    for (const char* suffix : {"", "-wal", "-shm"}) {
        unlink((DatabasePath(machine) + suffix).c_str());
    }
}

// Empties the root, so that the next use sets up a fresh machine.
void StartAfresh(const ScratchMachine& machine) {
    wincompat::CloseMachineDatabase();
    RemoveTree(machine.root());
    mkdir(machine.root().c_str(), 0755);
}

// query writes SERVICE_STATUS, queryex SERVICE_STATUS_PROCESS with the PID.
TEST_F(ServicesTest, ScQueryWritesTheStateAsScDoes) {
    SC_HANDLE service = CreateStub("WcTool", "serve");
    ASSERT_NE(service, nullptr);
    ASSERT_TRUE(Start(service));
    ASSERT_TRUE(WaitForState(service, SERVICE_RUNNING));
    const DWORD pid = Status(service).dwProcessId;
    const std::string status =
        "\nSERVICE_NAME: wctool\n"
        "        TYPE               : 10  WIN32_OWN_PROCESS\n"
        "        STATE              : 4  RUNNING\n"
        "                                (STOPPABLE, NOT_PAUSABLE, IGNORES_SHUTDOWN)\n"
        "        WIN32_EXIT_CODE    : 0  (0x0)\n"
        "        SERVICE_EXIT_CODE  : 0  (0x0)\n"
        "        CHECKPOINT         : 0x0\n"
        "        WAIT_HINT          : 0x0\n";
    const std::string process = "        PID                : " + std::to_string(pid) +
                                "\n"
                                "        FLAGS              : \n";
    for (const auto& [verb, expected] :
         {std::pair{"query", status}, std::pair{"queryex", status + process}}) {
        ChildResult result = RunTool({"sc", verb, "wctool"});
        EXPECT_EQ(result.exitCode, 0) << result.out;
        EXPECT_EQ(result.out, expected);
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(ServicesTest, ScStartStopDeleteAndList) {
    SC_HANDLE created = CreateStub("WcToolB", "serve");
    ASSERT_NE(created, nullptr);
    ASSERT_NE(Create("WcToolA", "/nonexistent/image"), nullptr);

    ChildResult started = RunTool({"sc", "start", "WcToolB"});
    EXPECT_EQ(started.exitCode, 0) << started.err;
    EXPECT_TRUE(Contains(started.out, "SERVICE_NAME: WcToolB\n")) << started.out;
    EXPECT_TRUE(Contains(started.out, "STATE              : 2  START_PENDING\n") ||
                Contains(started.out, "STATE              : 4  RUNNING\n"))
        << started.out;
    SC_HANDLE service = Open("WcToolB");
    ASSERT_TRUE(WaitForState(service, SERVICE_RUNNING));
    const wincompat::ProcessIdentity process = IdentityOf(Status(service).dwProcessId);
    EXPECT_TRUE(Contains(started.out, "PID                : " + std::to_string(process.pid)));

    ChildResult listed = RunTool({"sc", "list"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    const size_t a = listed.out.find("SERVICE_NAME: WcToolA\nDISPLAY_NAME: WcToolA\n");
    const size_t b = listed.out.find("SERVICE_NAME: WcToolB\nDISPLAY_NAME: WcToolB\n");
    ASSERT_NE(a, std::string::npos) << listed.out;
    ASSERT_NE(b, std::string::npos) << listed.out;
    EXPECT_LT(a, b) << "in name order";
    EXPECT_TRUE(Contains(listed.out.substr(b), "STATE              : 4  RUNNING\n"));
    EXPECT_EQ(RunTool({"sc", "query", "state=", "all"}).out, listed.out);
    // As sc.exe, query alone lists the running services only.
    EXPECT_EQ(RunTool({"sc", "query"}).out, listed.out.substr(b - 1));

    ChildResult stopped = RunTool({"sc", "stop", "WcToolB"});
    EXPECT_EQ(stopped.exitCode, 0) << stopped.err;
    EXPECT_TRUE(Contains(stopped.out, "STATE              : 3  STOP_PENDING\n") ||
                Contains(stopped.out, "STATE              : 1  STOPPED\n"))
        << stopped.out;
    ASSERT_TRUE(WaitForState(service, SERVICE_STOPPED));
    EXPECT_TRUE(ProcessEnded(process));

    Close(service);
    Close(created);
    ChildResult deleted = RunTool({"sc", "delete", "WcToolB"});
    EXPECT_EQ(deleted.exitCode, 0) << deleted.err;
    EXPECT_EQ(deleted.out, "[SC] DeleteService SUCCESS\n");
    EXPECT_TRUE(IsGone("WcToolB"));
}

// sc writes its failures on stdout and exits with the Windows error code
// (the low byte a process keeps), as sc.exe does.
TEST_F(ServicesTest, ScFailuresAreExplainedWithTheirCode) {
    ASSERT_NE(Create("WcNoImage", "/nonexistent/image"), nullptr);
    ASSERT_NE(CreateStub("WcIdle", "serve"), nullptr);
    ASSERT_NE(CreateStub("WcBusy", "serve"), nullptr);
    ASSERT_TRUE(Start(Open("WcBusy")));
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out;  // a line of stdout (sc) or of stderr (the others)
    } cases[] = {
        {{"sc", "query", "WcNoSuch"},
         1060 & 0xff,
         "[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\n"},
        {{"sc", "start", "WcNoImage"}, 2, "[SC] StartService FAILED 2:\n"},
        {{"sc", "start", "WcBusy"}, 1056 & 0xff, "[SC] StartService FAILED 1056:\n"},
        {{"sc", "stop", "WcIdle"}, 1062 & 0xff, "[SC] ControlService FAILED 1062:\n"},
        {{"sc", "delete", "WcNoSuch"}, 1060 & 0xff, "[SC] OpenService FAILED 1060:\n"},
        {{"sc", "start"}, 87, "Usage: wincompat sc"},
        {{"sc", "query", "WcIdle", "extra"}, 87, "Usage: wincompat sc"},
        {{"shutdown", "now"}, 2, "Usage: wincompat shutdown"},
        {{"reboot", "now"}, 2, "Usage: wincompat reboot"},
    };
    for (const Case& c : cases) {
        ChildResult result = RunTool(c.args);
        const bool sc = c.args[0] == "sc";
        EXPECT_EQ(result.exitCode, c.exitCode) << c.args[1 % c.args.size()] << result.out;
        EXPECT_TRUE(Contains(sc ? result.out : result.err, c.out)) << result.out << result.err;
        EXPECT_EQ(sc ? result.err : result.out, "");
    }
    // The code comes with its text.
    EXPECT_TRUE(
        Contains(RunTool({"sc", "query", "WcNoSuch"}).out, "The service is not installed."));
}

TEST_F(ServicesTest, ScExplainsADamagedRecordAndDeletesIt) {
    ASSERT_NE(CreateStub("WcDamaged", "serve"), nullptr);
    ExecuteSql("UPDATE svc_services SET state = 42, type = 'garbage' WHERE fold = 'wcdamaged'");

    ChildResult queried = RunTool({"sc", "query", "WcDamaged"});
    EXPECT_EQ(queried.exitCode, 1009 & 0xff) << queried.out;
    EXPECT_EQ(queried.signal, 0);
    EXPECT_TRUE(Contains(queried.out, "[SC] QueryServiceStatus FAILED 1009:\n")) << queried.out;
    EXPECT_TRUE(Contains(queried.out, "damaged")) << queried.out;
    ChildResult started = RunTool({"sc", "start", "WcDamaged"});
    EXPECT_EQ(started.exitCode, 1009 & 0xff);
    EXPECT_TRUE(Contains(started.out, "[SC] StartService FAILED 1009:\n")) << started.out;
    // A list leaves it out rather than failing.
    EXPECT_EQ(RunTool({"sc", "list"}).exitCode, 0);

    ChildResult deleted = RunTool({"sc", "delete", "WcDamaged"});
    EXPECT_EQ(deleted.exitCode, 0) << deleted.err;
    EXPECT_TRUE(IsGone("WcDamaged"));
}

TEST_F(ServicesTest, ShutdownStopsEveryServiceAndKillsWhatDoesNotStop) {
    SC_HANDLE polite = CreateStub("WcPolite", "serve");
    SC_HANDLE stubborn = CreateStub("WcStubborn", "serve --ignore-stop");
    SC_HANDLE pending = CreateStub("WcStuck", "serve --pending");
    ASSERT_TRUE(polite && stubborn && pending);
    std::vector<wincompat::ProcessIdentity> processes;
    for (SC_HANDLE service : {polite, stubborn, pending}) {
        ASSERT_TRUE(Start(service));
        processes.push_back(IdentityOf(Status(service).dwProcessId));
    }
    ASSERT_TRUE(WaitForState(stubborn, SERVICE_RUNNING));

    ChildResult result = RunTool({"shutdown"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(Contains(result.out, "WcPolite: STOPPED\n")) << result.out;
    EXPECT_TRUE(Contains(result.out, "WcStubborn: KILLED (it did not stop)\n")) << result.out;
    EXPECT_TRUE(Contains(result.out, "WcStuck: KILLED (it did not stop)\n")) << result.out;
    for (const wincompat::ProcessIdentity& process : processes) {
        EXPECT_FALSE(wincompat::ProcessIsAlive(process)) << process.pid;
    }
    for (SC_HANDLE service : {polite, stubborn, pending}) {
        EXPECT_EQ(Status(service).dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    }
}

TEST_F(ServicesTest, RebootAppliesPendingOperationsAndStartsAutomaticServices) {
    SC_HANDLE automatic = CreateStub("WcAutomatic", "serve", SERVICE_AUTO_START);
    SC_HANDLE onDemand = CreateStub("WcOnDemand", "serve");
    SC_HANDLE deleted = CreateStub("WcDeleted", "serve");
    ASSERT_TRUE(automatic && onDemand && deleted);
    ASSERT_TRUE(Start(onDemand));
    const wincompat::ProcessIdentity before = IdentityOf(Status(onDemand).dwProcessId);
    // Marked for deletion but held open by another live process: only the
    // restart removes it.
    const std::string marker = machine_.root() + "/held";
    ChildOptions holderOptions;
    holderOptions.argv = {BinPath("service_stub"), "hold", "WcDeleted", marker};
    Child holder(holderOptions);
    ASSERT_TRUE(WaitFor([&] { return FileExists(marker); }, 10s));
    ASSERT_TRUE(DeleteService(deleted));
    Close(deleted);

    const std::string system = machine_.systemDirectory();
    WriteFile(system + "/old.dll", "old");
    WriteFile(system + "/new.dll.tmp", "new");
    WriteFile(system + "/target.dll", "previous");
    SetPendingOperations({"\\??\\" + system + "/old.dll", "", "\\??\\" + system + "/new.dll.tmp",
                          "!\\??\\" + system + "/target.dll"});

    ChildResult result = RunTool({"reboot"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_FALSE(FileExists(system + "/old.dll"));
    EXPECT_FALSE(FileExists(system + "/new.dll.tmp"));
    EXPECT_EQ(ReadFile(system + "/target.dll"), "new");
    EXPECT_EQ(QueryPendingOperations(), ERROR_FILE_NOT_FOUND) << "the list is cleared";

    EXPECT_TRUE(ProcessEnded(before));
    EXPECT_EQ(Status(onDemand).dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    const SERVICE_STATUS_PROCESS started = Status(automatic);
    EXPECT_TRUE(started.dwCurrentState == SERVICE_START_PENDING ||
                started.dwCurrentState == SERVICE_RUNNING);
    EXPECT_TRUE(wincompat::ProcessIsAlive(IdentityOf(started.dwProcessId)));
    EXPECT_TRUE(Contains(result.out, "WcAutomatic: STARTED\n")) << result.out;
    EXPECT_TRUE(IsGone("WcDeleted"));
    holder.kill(SIGKILL);
}

TEST_F(ServicesTest, ShutdownAndRebootEndTheServicesOfADamagedMachine) {
    struct Case {
        const char* command;
        void (*damage)(const ScratchMachine&);
        const char* says;  // a part of stderr
    } cases[] = {
        {"shutdown", CorruptDatabase, "1009"},
        {"reboot", CorruptDatabase, "1009"},
        {"shutdown", RemoveDatabase, "machine database is missing"},
        {"reboot", RemoveDatabase, "machine database is missing"},
    };
    for (const Case& c : cases) {
        const std::string name = std::string("WcDamaged") + c.command;
        SC_HANDLE service = CreateStub(name, "serve");
        ASSERT_NE(service, nullptr);
        ASSERT_TRUE(Start(service));
        const wincompat::ProcessIdentity process = IdentityOf(Status(service).dwProcessId);
        Close(service);
        c.damage(machine_);

        ChildResult result = RunTool({c.command});
        EXPECT_EQ(result.exitCode, 1) << c.command << result.out << result.err;
        EXPECT_TRUE(Contains(result.err, c.says)) << c.command << result.err;
        EXPECT_TRUE(Contains(result.out, name + ": ")) << c.command << result.out;
        EXPECT_TRUE(ProcessEnded(process)) << c.command << " " << c.says;
        StartAfresh(machine_);
    }
}

TEST_F(ServicesTest, ToolSaysWhenTheMachineDatabaseIsGoneAndSetsUpOnlyAFreshRoot) {
    ASSERT_NE(CreateStub("WcKnown", "serve"), nullptr);
    RemoveDatabase(machine_);
    const std::vector<std::vector<std::string>> commands = {{"sc", "list"},
                                                            {"reg", "query", "HKLM\\SOFTWARE"},
                                                            {"firewall", "show"},
                                                            {"programs", "list"}};
    for (const std::vector<std::string>& args : commands) {
        ChildResult result = RunTool(args);
        EXPECT_EQ(result.exitCode, 1) << args[0] << result.out;
        EXPECT_TRUE(Contains(result.err, "machine database is missing")) << args[0] << result.err;
        EXPECT_FALSE(FileExists(DatabasePath(machine_))) << args[0] << ": not made afresh";
    }

    const std::string parent = MakeTempDirectory("tgfresh.");
    for (const std::string& root : {parent, parent + "/missing"}) {
        ChildOptions options;
        options.argv = {BinPath("wincompat"), "sc", "list"};
        options.setEnv["WINCOMPAT_ROOT"] = root;
        ChildResult result = RunChild(options, 60s);
        EXPECT_EQ(result.exitCode, 0) << root << result.err;
        EXPECT_TRUE(FileExists(root + "/Windows/System32/config/machine.db")) << root;
    }
    RemoveTree(parent);
    StartAfresh(machine_);
}

}  // namespace
}  // namespace tgtest
