// Reading and writing the saved proxy's text form.
#include "net/proxy_setting.h"

#include <gtest/gtest.h>

#include <string>

namespace quillet::net {
namespace {

TEST(ProxySetting, ReadsEveryValidForm) {
    const struct Case {
        std::string text;
        ProxySetting proxy;
        std::string canonical;  // ProxySettingText without masking
    } cases[] = {
        {"http://127.0.0.1:8888", {"http", "127.0.0.1", 8888, "", ""}, "http://127.0.0.1:8888"},
        {"HTTPS://Proxy.Example.COM:443/",
         {"https", "proxy.example.com", 443, "", ""},
         "https://proxy.example.com:443"},
        {"socks5://localhost:1", {"socks5", "localhost", 1, "", ""}, "socks5://localhost:1"},
        {"SoCkS5h://my_proxy-1.lan:65535",
         {"socks5h", "my_proxy-1.lan", 65535, "", ""},
         "socks5h://my_proxy-1.lan:65535"},
        {"socks5://[::1]:1080", {"socks5", "::1", 1080, "", ""}, "socks5://[::1]:1080"},
        {"http://[2001:DB8::A]:3128/",
         {"http", "2001:db8::a", 3128, "", ""},
         "http://[2001:db8::a]:3128"},
        {"http://user:secret@10.0.0.2:3128",
         {"http", "10.0.0.2", 3128, "user", "secret"},
         "http://user:secret@10.0.0.2:3128"},
        {"socks5://onlyuser@host:1080",
         {"socks5", "host", 1080, "onlyuser", ""},
         "socks5://onlyuser@host:1080"},
        // Blanks (the full-width space too) around the text are not part of it.
        {"  \u3000http://h:1  ", {"http", "h", 1, "", ""}, "http://h:1"},
        {"http://h:00080", {"http", "h", 80, "", ""}, "http://h:80"},
        // Percent-encoded credentials, and the characters that must stay encoded on the way
        // back; Chinese stays readable.
        {"http://a%40b%3Ac:p%2F%25%20w%3a@h:1",
         {"http", "h", 1, "a@b:c", "p/% w:"},
         "http://a%40b%3Ac:p%2F%25%20w%3A@h:1"},
        {"socks5://%E4%BB%A3%E7%90%86:%E5%AF%86@h:1",
         {"socks5", "h", 1, "代理", "密"},
         "socks5://代理:密@h:1"},
        {"http://代理:p@ss@h:1", {"http", "h", 1, "代理", "p@ss"}, "http://代理:p%40ss@h:1"},
        {"http://u:@h:1", {"http", "h", 1, "u", ""}, "http://u@h:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ProxyParse parsed = ParseProxySetting(c.text);
        EXPECT_EQ(parsed.error, "");
        ASSERT_TRUE(parsed.proxy.has_value());
        EXPECT_EQ(*parsed.proxy, c.proxy);
        const std::string text = ProxySettingText(*parsed.proxy, false);
        EXPECT_EQ(text, c.canonical);
        const ProxyParse again = ParseProxySetting(text);
        ASSERT_TRUE(again.proxy.has_value());
        EXPECT_EQ(*again.proxy, c.proxy);
    }
}

TEST(ProxySetting, BlankTextIsADirectConnection) {
    for (const char* text : {"", "   ", "\u3000 \u3000"}) {
        const ProxyParse parsed = ParseProxySetting(text);
        EXPECT_FALSE(parsed.proxy.has_value()) << text;
        EXPECT_EQ(parsed.error, "") << text;
    }
}

TEST(ProxySetting, NamesWhatIsWrong) {
    const std::string scheme = "只支持 http://、https://、socks5://、socks5h://";
    const struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"127.0.0.1:8888", scheme},
        {"ftp://h:21", scheme},
        {"socks4://h:1080", scheme},
        {"://h:1", scheme},
        {"http://", "缺少主机"},
        {"http://:8080", "缺少主机"},
        {"http://u:p@:8080", "缺少主机"},
        {"http://[]:1", "缺少主机"},
        {"http://h", "缺少端口"},
        {"http://h:", "缺少端口"},
        {"http://h/", "缺少端口"},
        {"http://[::1]", "缺少端口"},
        {"http://h:0", "端口须在 1–65535 之间"},
        {"http://h:65536", "端口须在 1–65535 之间"},
        {"http://h:123456", "端口须在 1–65535 之间"},
        {"http://h:-1", "端口须在 1–65535 之间"},
        {"http://h:8o", "端口须在 1–65535 之间"},
        {"http://h:1/path", "地址含有多余的部分"},
        {"http://h:1//", "地址含有多余的部分"},
        {"http://h:1?x=1", "地址含有多余的部分"},
        {"http://h:1#top", "地址含有多余的部分"},
        {"http://[::1]x:1", "地址含有多余的部分"},
        {"http://h :1", "地址不能含有空格或控制字符"},
        {"http://h:1\tx", "地址不能含有空格或控制字符"},
        {"http://h\u3000:1", "地址不能含有空格或控制字符"},
        {"http://u:p\x7f@h:1", "地址不能含有空格或控制字符"},
        {"http://h\r\n:1", "地址不能含有空格或控制字符"},
        {"http://::1:1080", "IPv6 地址须写在方括号中"},
        {"http://[::1:1080", "主机名无效"},
        {"http://[fe80::1%25eth0]:1", "主机名无效"},
        {"http://[127.0.0.1]:1", "主机名无效"},
        {"http://999.1.1.1:1", "主机名无效"},
        {"http://a..b:1", "主机名无效"},
        {"http://host.:1", "主机名无效"},
        {"http://代理.cn:1", "主机名无效"},
        {"http://h!:1", "主机名无效"},
        {"http://" + std::string(64, 'a') + ".cn:1", "主机名无效"},
        {"http://@h:1", "缺少用户名"},
        {"http://:p@h:1", "缺少用户名"},
        {"http://u%4:p@h:1", "用户名或密码的 % 编码无效"},
        {"http://u:p%zz@h:1", "用户名或密码的 % 编码无效"},
        {"http://u:p%@h:1", "用户名或密码的 % 编码无效"},
        {"http://u%00:p@h:1", "用户名或密码不能含有控制字符"},
        {"http://u:p%0D%0A@h:1", "用户名或密码不能含有控制字符"},
        {"socks5://" + std::string(256, 'u') + ":p@h:1", "用户名和密码各不能超过 255 字节"},
        {"socks5://u:" + std::string(256, 'p') + "@h:1", "用户名和密码各不能超过 255 字节"},
    };
    for (const Case& c : cases) {
        const ProxyParse parsed = ParseProxySetting(c.text);
        EXPECT_EQ(parsed.error, c.error) << c.text;
        EXPECT_FALSE(parsed.proxy.has_value()) << c.text;
    }
    // The longest credentials SOCKS5 can carry are fine.
    const ProxyParse longest = ParseProxySetting("socks5://" + std::string(255, 'u') + ":" +
                                                 std::string(255, 'p') + "@h:1");
    EXPECT_EQ(longest.error, "");
}

TEST(ProxySetting, AMaskedPasswordReadsBackAsTheMask) {
    const ProxySetting saved{"socks5h", "10.1.2.3", 1080, "user", "s3cret:@/"};
    const std::string masked = ProxySettingText(saved, true);
    EXPECT_EQ(masked, "socks5h://user:***@10.1.2.3:1080");
    EXPECT_EQ(masked.find("s3cret"), std::string::npos);

    const ProxyParse edited = ParseProxySetting(masked);
    ASSERT_TRUE(edited.proxy.has_value());
    EXPECT_TRUE(IsMaskedPassword(*edited.proxy));
    EXPECT_FALSE(IsMaskedPassword(saved));
    // A typed password is no mask, even when it starts like one.
    EXPECT_FALSE(IsMaskedPassword(*ParseProxySetting("http://u:****@h:1").proxy));

    // Without a password there is nothing to mask; without a user no credentials at all.
    EXPECT_EQ(ProxySettingText({"http", "h", 1, "u", ""}, true), "http://u@h:1");
    EXPECT_EQ(ProxySettingText({"http", "::1", 8, "", ""}, true), "http://[::1]:8");
}

TEST(ProxySetting, TheAddressNeverCarriesCredentials) {
    EXPECT_EQ(ProxyAddress({"socks5h", "proxy.lan", 1080, "user", "secret"}),
              "socks5h://proxy.lan:1080");
    EXPECT_EQ(ProxyAddress({"https", "2001:db8::1", 443, "u", "p"}), "https://[2001:db8::1]:443");
}

}  // namespace
}  // namespace quillet::net
