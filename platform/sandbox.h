// Kernel-enforced file access limits for a helper process (Landlock, Linux
// 5.13 and later). The rules are built in the parent; the child applies them
// between fork and execve, so a compromised helper cannot reach past them.
#pragma once

#include <string>
#include <vector>

namespace platform {

class FileSandbox {
 public:
  // `readable`: folders and files the child may read (and execute);
  // `writable`: folders it may also create, change and delete files in.
  // Paths that do not exist are left out. On a kernel without Landlock
  // nothing is built and Ready() is false.
  FileSandbox(const std::vector<std::string>& readable, const std::vector<std::string>& writable);
  ~FileSandbox();
  FileSandbox(const FileSandbox&) = delete;
  FileSandbox& operator=(const FileSandbox&) = delete;

  // True when the kernel offers Landlock and every rule was built.
  bool Ready() const { return fd_ >= 0; }
  // The Landlock ABI version of the running kernel, 0 when it has none.
  static int Abi();
  // Tests: false makes the kernel look as if it had no Landlock; true
  // restores the kernel's own answer.
  static void SetOffered(bool offered);
  // Called in the child after fork: async-signal-safe. True when the
  // process is now restricted; false (and unrestricted) when not Ready().
  bool RestrictThisProcess() const noexcept;

 private:
  int fd_ = -1;
};

}  // namespace platform
