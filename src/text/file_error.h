#pragma once
// The words a user reads when a file cannot be written or read. Every writer that tells a user
// why a file failed says it through here, so a Chinese message never ends in the system's
// English text for the cases users meet.

#include <string>

namespace quillet {

// For an errno value: "文件夹不存在", "没有权限", "磁盘空间不足" or "文件正在被使用"; the
// system's own text for the rare rest.
std::string FileErrorText(int error);

}  // namespace quillet
