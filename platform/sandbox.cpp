/*
 * Builds a Landlock ruleset of file rights from the readable and writable path lists, owns its
 * descriptor, and applies it to the calling process on request. The constructor is meant to run in
 * the parent and RestrictThisProcess in the child after fork, so the child only makes three system
 * calls on a ready descriptor. Abi asks the kernel for its Landlock version unless tests have
 * turned that off, and the version decides which rights the ruleset handles. A single rule that
 * cannot be added drops the whole ruleset, so the object is either complete or not Ready.
 */
#include "platform/sandbox.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace platform {
namespace {

#ifdef __NR_landlock_create_ruleset
// Rights by ABI version; spelled out because older kernel headers lack the
// newer ones.
constexpr std::uint64_t kExecute = 1ULL << 0;
constexpr std::uint64_t kWriteFile = 1ULL << 1;
constexpr std::uint64_t kReadFile = 1ULL << 2;
constexpr std::uint64_t kReadDir = 1ULL << 3;
constexpr std::uint64_t kRemoveDir = 1ULL << 4;
constexpr std::uint64_t kRemoveFile = 1ULL << 5;
constexpr std::uint64_t kMakeDir = 1ULL << 7;
constexpr std::uint64_t kMakeReg = 1ULL << 8;
constexpr std::uint64_t kAbi1 = (1ULL << 13) - 1;  // execute .. make_sym
constexpr std::uint64_t kRefer = 1ULL << 13;       // ABI 2
constexpr std::uint64_t kTruncate = 1ULL << 14;    // ABI 3
// Rights that make sense on a file rather than a folder.
constexpr std::uint64_t kFileRights = kExecute | kWriteFile | kReadFile | kTruncate;

// Mirrors the kernel's ruleset attribute with its first field only; its size is passed along, so
// the kernel reads just this field.
struct RulesetAttr {
  std::uint64_t handledAccessFs;
};
// Packed like the kernel's path-beneath attribute: 12 bytes, the descriptor right after the
// rights.
struct PathBeneathAttr {
  std::uint64_t allowedAccess;
  std::int32_t parentFd;
} __attribute__((packed));

// For example, ABI 1 handles bits 0 to 12 only, and ABI 3 adds refer and truncate; rights a kernel
// does not know must stay out of the set, or creating the ruleset fails.
std::uint64_t Handled(int abi) {
  std::uint64_t handled = kAbi1;
  if (abi >= 2) handled |= kRefer;
  if (abi >= 3) handled |= kTruncate;
  return handled;
}

// Adds one path with `rights` (limited to what the kernel handles and, for
// a file, to file rights). True when added or when the path does not exist.
bool AddPath(int ruleset, const std::string& path, std::uint64_t rights, std::uint64_t handled) {
  // O_PATH gives a descriptor for the rule without needing the right to read the path.
  const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
  // A path that is missing, or that has a file where a folder was expected, is skipped as success;
  // any other error fails the build.
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0;
  if (ok) {
    // Rights are cut to those the ruleset handles, and on a file also to file rights, because the
    // kernel refuses a rule that names folder rights for a file.
    PathBeneathAttr attr{rights & handled & (S_ISDIR(st.st_mode) ? ~0ULL : kFileRights), fd};
    ok = syscall(__NR_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &attr, 0) == 0;
  }
  close(fd);
  return ok;
}
#endif

}  // namespace

namespace {
// True by default, so the kernel is asked; atomic because tests may change it while others read
// it.
std::atomic<bool> offered{true};
}  // namespace

void FileSandbox::SetOffered(bool isOffered) { offered = isOffered; }

int FileSandbox::Abi() {
#ifdef __NR_landlock_create_ruleset
  if (!offered) return 0;
  const long abi =
      syscall(__NR_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  // The version query fails with a negative result where there is no Landlock, and that is
  // reported as 0.
  return abi > 0 ? static_cast<int>(abi) : 0;
#else
  return 0;
#endif
}

FileSandbox::FileSandbox(const std::vector<std::string>& readable,
                         const std::vector<std::string>& writable) {
#ifdef __NR_landlock_create_ruleset
  const int abi = Abi();
  if (abi <= 0) return;
  const std::uint64_t handled = Handled(abi);
  const RulesetAttr attr{handled};
  const int ruleset =
      static_cast<int>(syscall(__NR_landlock_create_ruleset, &attr, sizeof attr, 0));
  if (ruleset < 0) return;
  // Close-on-exec keeps the ruleset descriptor from reaching the program the child executes.
  fcntl(ruleset, F_SETFD, FD_CLOEXEC);
  bool ok = true;
  // With "ok &&", no further rules are added after the first failure.
  for (const std::string& p : readable)
    ok = ok && AddPath(ruleset, p, kReadFile | kReadDir | kExecute, handled);
  const std::uint64_t write = kReadFile | kReadDir | kWriteFile | kRemoveDir | kRemoveFile |
                              kMakeDir | kMakeReg | kRefer | kTruncate;
  for (const std::string& p : writable) ok = ok && AddPath(ruleset, p, write, handled);
  if (!ok) {
    close(ruleset);
    return;
  }
  // Only a ruleset with every rule added is kept.
  fd_ = ruleset;
#else
  (void)readable;
  (void)writable;
#endif
}

FileSandbox::~FileSandbox() {
  if (fd_ >= 0) close(fd_);
}

bool FileSandbox::RestrictThisProcess() const noexcept {
#ifdef __NR_landlock_create_ruleset
  if (fd_ < 0) return false;
  // The kernel lets an unprivileged process restrict itself only once no-new-privileges is set.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  // From here the rules bind this process and every process it later starts.
  return syscall(__NR_landlock_restrict_self, fd_, 0) == 0;
#else
  return false;
#endif
}

}  // namespace platform
