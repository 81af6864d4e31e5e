#include "store/open_history.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "store/location.h"
#include "store/sql_history_store.h"
#include "text/file_error.h"

namespace quillet {

OpenedHistory OpenHistoryStore(const std::string& location) {
    ParsedLocation parsed = ParseHistoryLocation(location);
    if (!parsed.error.empty()) {
        return {nullptr, parsed.error};
    }
    SqlHistoryStore::Opened opened = SqlHistoryStore::open(parsed.location);
    AlertStore* alerts = opened.store.get();
    return {std::move(opened.store), std::move(opened.error), alerts};
}

OpenedHistory OpenHistoryStore(const Settings& settings, const std::string& dataFolder) {
    const ConfiguredLocation configured = ConfiguredHistoryLocation(settings, dataFolder);
    if (configured.isDefault) {
        const std::string& folder = dataFolder;
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), error);
        // Only the user reads the data folder: it also holds the browser profile.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            return {nullptr, folder + ": " + FileErrorText(errno)};
        }
    }
    return OpenHistoryStore(configured.text);
}

}  // namespace quillet
