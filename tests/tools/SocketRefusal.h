#pragma once
// A process the system refuses sockets, as a sandbox or a policy may: from the call on, socket()
// fails with "Address family not supported by protocol" in this process and the ones it starts.
// For a forked child only: it cannot be undone.
#include <cerrno>
#include <cstddef>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#if defined(__x86_64__)
#define SCRIBENT_TEST_AUDIT_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define SCRIBENT_TEST_AUDIT_ARCH AUDIT_ARCH_AARCH64
#endif

// Whether sockets can be refused here; false on a machine this knows no system call numbers of.
inline bool CanRefuseSockets()
{
#ifdef SCRIBENT_TEST_AUDIT_ARCH
    return true;
#else
    return false;
#endif
}

// False where the system would not take the filter.
inline bool RefuseSockets()
{
#ifdef SCRIBENT_TEST_AUDIT_ARCH
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SCRIBENT_TEST_AUDIT_ARCH, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EAFNOSUPPORT & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
    return false;
#endif
}
