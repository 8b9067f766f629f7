// The service side: StartServiceCtrlDispatcherA connects the process that
// the manager started to its service record, runs ServiceMain on a thread of
// its own, and serves controls on the calling thread until the service
// reports SERVICE_STOPPED; RegisterServiceCtrlHandler(Ex)A names the handler
// that the controls go to; SetServiceStatus records the service's status.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "database.h"
#include "last_error.h"
#include "services_channel.h"
#include "services_launch.h"
#include "services_records.h"
#include "unique_fd.h"

using namespace wincompat;

namespace {

// The one service that this process runs, as the manager started it.
struct ServiceSide {
    std::mutex mutex;
    bool active = false;  // from the connection until the dispatcher returns
    long long serviceId = 0;
    long long startToken = 0;
    std::string name;
    DWORD type = SERVICE_WIN32_OWN_PROCESS;
    LPHANDLER_FUNCTION handler = nullptr;
    LPHANDLER_FUNCTION_EX handlerEx = nullptr;
    LPVOID context = nullptr;
    SERVICE_STATUS status{};  // the last status reported
    int wakeWrite = -1;       // written once the service reports SERVICE_STOPPED
};

ServiceSide side;  // fields guarded by side.mutex

// ServiceMain's arguments live as long as the process: a service may keep them.
std::vector<std::string> mainArgumentText;
std::vector<LPSTR> mainArguments;

SERVICE_STATUS_HANDLE SideHandle() {
    return reinterpret_cast<SERVICE_STATUS_HANDLE>(&side);
}

struct StartPairing {
    std::string name;
    long long token = 0;
    UniqueFd ready;  // the starter's pipe: one byte once connected, closed either way
};

// The starter's pipe on the descriptor that the environment names. It is
// checked to be a pipe above the standard three: a program may have reused
// its number, and a piped standard input is never taken for it.
UniqueFd StartersPipe(const char* number) {
    char* end = nullptr;
    const long fd = number ? strtol(number, &end, 10) : -1;
    struct stat st;
    if (fd <= STDERR_FILENO || fd > INT_MAX || *end || fstat(static_cast<int>(fd), &st) != 0 ||
        !S_ISFIFO(st.st_mode)) {
        return UniqueFd();
    }
    return UniqueFd(static_cast<int>(fd));
}

// What the manager put in the environment; removed so that the service's
// own children do not pass for it.
bool TakeStartPairing(StartPairing* pairing) {
    const char* name = getenv(kServiceNameVariable);
    const char* token = getenv(kServiceTokenVariable);
    if (!name || !token) return false;
    pairing->name = name;
    pairing->token = strtoll(token, nullptr, 10);
    pairing->ready = StartersPipe(getenv(kServiceReadyFdVariable));
    unsetenv(kServiceNameVariable);
    unsetenv(kServiceTokenVariable);
    unsetenv(kServiceReadyFdVariable);
    return pairing->token != 0;
}

void SplitStartArguments(const std::string& name, const std::string& packed) {
    mainArgumentText.assign(1, name);
    for (size_t at = 0; at < packed.size();) {
        size_t end = packed.find('\0', at);
        if (end == std::string::npos) end = packed.size();
        mainArgumentText.push_back(packed.substr(at, end - at));
        at = end + 1;
    }
    mainArguments.clear();
    for (std::string& text : mainArgumentText) mainArguments.push_back(text.data());
    mainArguments.push_back(nullptr);
}

// Pairs this process with the record that the manager set to START_PENDING
// for it, and opens the control socket. ERROR_FAILED_SERVICE_CONTROLLER_CONNECT
// for a process that the manager did not start.
DWORD ConnectToManager(const StartPairing& pairing, UniqueFd* listener) {
    return RunTransaction(true, [&](sqlite3* db) -> DWORD {
        long long id = 0;
        ServiceRecord record;
        if (FindServiceId(db, pairing.name, &id) || LoadService(db, id, &record) ||
            record.startToken != pairing.token || record.state != SERVICE_START_PENDING ||
            record.connected) {
            return ERROR_FAILED_SERVICE_CONTROLLER_CONNECT;
        }
        DWORD error = ListenForControls(id, listener);
        if (error) return error;
        record.connected = true;
        record.process = CurrentProcessIdentity();
        error = SaveServiceState(db, record);
        if (error) {
            listener->reset();
            RemoveControlSocket(id);
            return error;
        }
        std::lock_guard<std::mutex> lock(side.mutex);
        side.serviceId = id;
        side.startToken = pairing.token;
        side.name = record.name;
        side.type = record.type;
        side.status = StatusOf(record);
        SplitStartArguments(record.name, record.startArgs);
        return ERROR_SUCCESS;
    });
}

// Tells the starter that the service connected.
void SignalConnected(UniqueFd ready) {
    if (!ready) return;
    const char connected = 'c';
    ssize_t ignored = write(ready.get(), &connected, 1);
    (void)ignored;
}

const SERVICE_TABLE_ENTRYA* ChooseEntry(const SERVICE_TABLE_ENTRYA* table,
                                        const std::string& name) {
    for (const SERVICE_TABLE_ENTRYA* entry = table; entry->lpServiceProc; ++entry) {
        if (entry->lpServiceName &&
            FoldServiceName(entry->lpServiceName) == FoldServiceName(name)) {
            return entry;
        }
    }
    return table;  // an own-process service runs the first entry whatever its name
}

DWORD CallHandler(DWORD control) {
    LPHANDLER_FUNCTION handler;
    LPHANDLER_FUNCTION_EX handlerEx;
    LPVOID context;
    {
        std::lock_guard<std::mutex> lock(side.mutex);
        handler = side.handler;
        handlerEx = side.handlerEx;
        context = side.context;
    }
    if (handlerEx) return handlerEx(control, 0, nullptr, context);
    if (handler) {
        handler(control);
        return NO_ERROR;
    }
    return control == SERVICE_CONTROL_INTERROGATE ? NO_ERROR : ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
}

void ServeOneControl(int listener) {
    UniqueFd connection(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection) return;
    DWORD control = 0;
    if (ReceiveControl(connection.get(), &control)) {
        const DWORD result = CallHandler(control);
        SERVICE_STATUS status;
        {
            std::lock_guard<std::mutex> lock(side.mutex);
            status = side.status;
        }
        SendControlReply(connection.get(), result, status);
    }
}

// Serves controls until SetServiceStatus reports the stop.
void ServeControls(int listener, int wakeRead) {
    for (;;) {
        pollfd fds[2] = {{listener, POLLIN, 0}, {wakeRead, POLLIN, 0}};
        int n = poll(fds, 2, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || fds[1].revents) return;
        if (fds[0].revents & POLLIN) ServeOneControl(listener);
    }
}

DWORD RecordReportedStatus(const SERVICE_STATUS& reported, long long id, long long token) {
    return RunTransaction(true, [&](sqlite3* db) -> DWORD {
        ServiceRecord record;
        DWORD error = LoadService(db, id, &record);
        // A record deleted or restarted meanwhile is no longer this process's.
        if (error == ERROR_SERVICE_DOES_NOT_EXIST || (!error && record.startToken != token)) {
            return ERROR_SUCCESS;
        }
        if (error) return error;
        record.state = reported.dwCurrentState;
        record.controlsAccepted = reported.dwControlsAccepted;
        record.win32ExitCode = reported.dwWin32ExitCode;
        record.serviceExitCode = reported.dwServiceSpecificExitCode;
        record.checkPoint = reported.dwCheckPoint;
        record.waitHint = reported.dwWaitHint;
        if (record.state == SERVICE_STOPPED) record.connected = false;
        error = SaveServiceState(db, record);
        bool removed = false;
        if (!error) error = RemoveIfUnreferenced(db, record, &removed);
        return error;
    });
}

}  // namespace

BOOL StartServiceCtrlDispatcherA(const SERVICE_TABLE_ENTRYA* serviceTable) {
    if (!serviceTable || !serviceTable->lpServiceProc) return FailWith(ERROR_INVALID_PARAMETER);
    {
        std::lock_guard<std::mutex> lock(side.mutex);
        if (side.active) return FailWith(ERROR_SERVICE_ALREADY_RUNNING);
    }
    // Every failure from here on closes the starter's pipe with the
    // pairing, so that the starter learns at once that no service came.
    StartPairing pairing;
    if (!TakeStartPairing(&pairing)) return FailWith(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    UniquePipe wake;
    if (int error = MakePipe(O_CLOEXEC, &wake)) return FailWithErrno(error);
    UniqueFd listener;
    if (DWORD error = ConnectToManager(pairing, &listener)) return FailWith(error);
    LPSERVICE_MAIN_FUNCTIONA serviceMain = ChooseEntry(serviceTable, pairing.name)->lpServiceProc;
    {
        std::lock_guard<std::mutex> lock(side.mutex);
        side.active = true;
        side.wakeWrite = wake.write.get();
    }
    SignalConnected(std::move(pairing.ready));

    auto mainDone = std::make_shared<std::atomic<bool>>(false);
    std::thread mainThread([serviceMain, mainDone] {
        serviceMain(static_cast<DWORD>(mainArgumentText.size()), mainArguments.data());
        *mainDone = true;
    });
    ServeControls(listener.get(), wake.read.get());

    // The socket's name went with the stop report (SetServiceStatus).
    listener.reset();
    {
        std::lock_guard<std::mutex> lock(side.mutex);
        side.active = false;
        side.wakeWrite = -1;
    }
    wake = UniquePipe();
    // ServiceMain normally returns right after its last status; one that
    // lingers is left to the end of the process, as Windows leaves it.
    if (*mainDone) {
        mainThread.join();
    } else {
        mainThread.detach();
    }
    return TRUE;
}

namespace {

// Both registrations: one handler form or the other, for the one service of
// this process. An own-process service's name is not checked, as on Windows.
SERVICE_STATUS_HANDLE RegisterHandler(LPHANDLER_FUNCTION plain, LPHANDLER_FUNCTION_EX ex,
                                      LPVOID context) {
    if (!plain && !ex) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(side.mutex);
    if (!side.active) {
        SetLastError(ERROR_SERVICE_NOT_IN_EXE);
        return nullptr;
    }
    side.handler = plain;
    side.handlerEx = ex;
    side.context = context;
    return SideHandle();
}

}  // namespace

SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerExA(LPCSTR /*serviceName*/,
                                                    LPHANDLER_FUNCTION_EX handler, LPVOID context) {
    return RegisterHandler(nullptr, handler, context);
}

SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerA(LPCSTR /*serviceName*/,
                                                  LPHANDLER_FUNCTION handler) {
    return RegisterHandler(handler, nullptr, nullptr);
}

BOOL SetServiceStatus(SERVICE_STATUS_HANDLE statusHandle, LPSERVICE_STATUS status) {
    if (statusHandle != SideHandle()) return FailWith(ERROR_INVALID_HANDLE);
    if (!status) return FailWith(ERROR_INVALID_ADDRESS);
    if (status->dwCurrentState < SERVICE_STOPPED || status->dwCurrentState > SERVICE_PAUSED) {
        return FailWith(ERROR_INVALID_DATA);
    }
    long long id, token;
    {
        std::lock_guard<std::mutex> lock(side.mutex);
        if (!side.active) return FailWith(ERROR_INVALID_HANDLE);
        side.status = *status;
        side.status.dwServiceType = side.type;
        id = side.serviceId;
        token = side.startToken;
    }
    // The socket's name goes before the record says STOPPED: from then on a
    // new start may bind the same name for the service's next process.
    if (status->dwCurrentState == SERVICE_STOPPED) RemoveControlSocket(id);
    DWORD error = RecordReportedStatus(*status, id, token);
    if (status->dwCurrentState == SERVICE_STOPPED) {
        std::lock_guard<std::mutex> lock(side.mutex);
        const char stopped = 's';
        if (side.wakeWrite >= 0) {
            ssize_t ignored = write(side.wakeWrite, &stopped, 1);
            (void)ignored;
        }
    }
    return error ? FailWith(error) : TRUE;
}
