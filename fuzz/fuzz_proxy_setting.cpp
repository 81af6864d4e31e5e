// The proxy text a user types: a valid one reads back the same from its own text form, and its
// masked form reads back as the same proxy with the mask in place of the password.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "net/proxy_setting.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const quillet::net::ProxyParse parsed = quillet::net::ParseProxySetting(text);
    if (!parsed.proxy) {
        return 0;
    }
    const quillet::net::ProxySetting& proxy = *parsed.proxy;
    if (!parsed.error.empty() || proxy.port < 1 || proxy.port > 65535 || proxy.host.empty()) {
        __builtin_trap();
    }
    const quillet::net::ProxyParse again =
        quillet::net::ParseProxySetting(quillet::net::ProxySettingText(proxy, false));
    if (!again.proxy || !(*again.proxy == proxy)) {
        __builtin_trap();
    }
    // Masked, it reads back as the same proxy with the mask for its password.
    if (!proxy.password.empty()) {
        const quillet::net::ProxyParse shown =
            quillet::net::ParseProxySetting(quillet::net::ProxySettingText(proxy, true));
        if (!shown.proxy || !quillet::net::IsMaskedPassword(*shown.proxy) ||
            shown.proxy->host != proxy.host || shown.proxy->user != proxy.user ||
            shown.proxy->port != proxy.port || shown.proxy->scheme != proxy.scheme) {
            __builtin_trap();
        }
    }
    return 0;
}
