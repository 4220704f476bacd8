// A CRM that ends while it holds the mailbox's mutex: it takes the mutex named on its
// command line and ends without releasing it. Exit code 0 when it held the mutex.
#include <windows.h>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, argv[1]);
    if (mutex == nullptr) return 1;
    const DWORD taken = WaitForSingleObject(mutex, 30000);
    return taken == WAIT_OBJECT_0 || taken == WAIT_ABANDONED ? 0 : 1;
}
