/*
 * Maps an errno value to the Chinese message a user reads, with related codes grouped under one
 * message and std::strerror used for every other code.
 */
#include "text/file_error.h"

#include <cerrno>
#include <cstring>

namespace quillet {

std::string FileErrorText(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return "文件夹不存在";
        case EACCES:
        case EPERM:
        case EROFS:
            return "没有权限";
        case ENOSPC:
        case EDQUOT:
            return "磁盘空间不足";
        case EBUSY:
        case ETXTBSY:
            return "文件正在被使用";
        default:
            return std::strerror(error);
    }
}

}  // namespace quillet
