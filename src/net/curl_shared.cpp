#include "net/curl_shared.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "net/http_transfer.h"

namespace quillet::net {

namespace {

// The certificates a verifying request trusts: the system's, and those of the PEM file named by
// QUILLET_CA_FILE (the fake marketplace's certificate in the tests and the demo). Setting
// CURLOPT_CAINFO to that file would replace the system's bundle, so both go into one bundle in
// memory, built again only when the variable or the file changes.
struct TrustCache {
    std::mutex mutex;
    std::string systemFileForTesting;
    std::string systemFile;
    std::string extraFile;
    std::filesystem::file_time_type extraTime{};
    std::uintmax_t extraSize = 0;
    std::shared_ptr<const std::string> bundle;
};

TrustCache& trustCache() {
    static TrustCache cache;
    return cache;
}

bool readWholeFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    out = std::move(text).str();
    return !in.bad();
}

}  // namespace

bool CurlGlobalReady() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok;
}

Trust TrustFor(CURL* easy) {
    const char* variable = std::getenv("QUILLET_CA_FILE");
    const std::string extraFile = variable != nullptr ? variable : "";
    TrustCache& cache = trustCache();
    std::lock_guard lock(cache.mutex);
    Trust trust{cache.systemFileForTesting, nullptr};
    if (extraFile.empty()) {
        return trust;
    }
    std::string systemFile = cache.systemFileForTesting;
    char* builtIn = nullptr;
    if (systemFile.empty() && curl_easy_getinfo(easy, CURLINFO_CAINFO, &builtIn) == CURLE_OK &&
        builtIn != nullptr) {
        systemFile = builtIn;
    }
    std::error_code timeError, sizeError;
    auto extraTime = std::filesystem::last_write_time(extraFile, timeError);
    auto extraSize = std::filesystem::file_size(extraFile, sizeError);
    if (timeError || sizeError) {
        return trust;  // nothing to add: the system's certificates alone
    }
    if (cache.bundle == nullptr || cache.systemFile != systemFile || cache.extraFile != extraFile ||
        cache.extraTime != extraTime || cache.extraSize != extraSize) {
        std::string system, extra;
        if (!readWholeFile(extraFile, extra)) {
            return trust;
        }
        readWholeFile(systemFile, system);  // unreadable: libcurl's certificate folder still counts
        cache.bundle = std::make_shared<const std::string>(system + "\n" + extra + "\n");
        cache.systemFile = std::move(systemFile);
        cache.extraFile = extraFile;
        cache.extraTime = extraTime;
        cache.extraSize = extraSize;
    }
    trust.bundle = cache.bundle;
    return trust;
}

CURLcode TrustServerCertificates(CURL* easy) {
    Trust trust = TrustFor(easy);
    if (trust.bundle != nullptr) {
        curl_blob blob{const_cast<char*>(trust.bundle->data()), trust.bundle->size(),
                       CURL_BLOB_COPY};
        return curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    if (!trust.caFile.empty()) {
        return curl_easy_setopt(easy, CURLOPT_CAINFO, trust.caFile.c_str());
    }
    return CURLE_OK;
}

void SetSystemCaFileForTesting(std::string path) {
    TrustCache& cache = trustCache();
    std::lock_guard lock(cache.mutex);
    cache.systemFileForTesting = std::move(path);
}

}  // namespace quillet::net
