#include "base/url.hpp"

#include "support/results.hpp"

namespace copperleaf::test {
namespace {

TEST(Url, IsWrittenAsABrowserWouldWriteIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"HTTPS://Example.COM:443", "https://example.com/"},
        {" \thttps:\\\\exa\nmple.com:0080\\a\\b", "https://example.com:80/a/b"},
        {"https:example.com:", "https://example.com/"},
        {"https://good.example\\@evil.example/", "https://good.example/@evil.example/"},
        {"https://a@b:c:d@host/", "https://a%40b:c%3Ad@host/"},
        {"https://:@host/", "https://host/"},
        {"https://例子。测试/路 径", "https://xn--fsqu00a.xn--0zwm56d/%E8%B7%AF%20%E5%BE%84"},
        {"https://faß.example/", "https://xn--fa-hia.example/"},
        {"https://ex%41mple.com./", "https://example.com./"},
        {"http://0x7f.1/", "http://127.0.0.1/"},
        {"http://2130706433./", "http://127.0.0.1/"},
        {"http://0177.0.0.01/", "http://127.0.0.1/"},
        {"http://[0:0:0:0:0:0:0:1]:80/", "http://[::1]/"},
        {"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
        {"http://[::FFFF:1.2.3.4]/", "http://[::ffff:102:304]/"},
        {"https://h/a/b/%2e%2E/./c/..", "https://h/a/"},
        {"https://h/../..//x/%2f/%zz", "https://h//x/%2f/%zz"},
        {"https://h?#", "https://h/?#"},
        {"https://h/{a}?'b' c#`d`#", "https://h/%7Ba%7D?%27b%27%20c#%60d%60#"},
        {"localhost:8080", "localhost:8080"},
        {"custom://Host:1/a/../b", "custom://Host:1/b"},
        {"file:///etc/hosts", "file:///etc/hosts"},
    };
    for (const auto& [text, written] : cases) {
        EXPECT_EQ(Url::parse(text).value_or(Url()).text(), written) << text;
    }
}

TEST(Url, RefusesWhatABrowserWouldRefuse) {
    for (const char* text : {"",
                             "example.com",
                             "//example.com",
                             "1a://h",
                             "https://",
                             "https://user@",
                             "https://a b/",
                             "https://a%2Fb/",
                             "https://a%00b/",
                             "https://%ff/",
                             "https://xn--a/",
                             "https://h:65536/",
                             "https://h:-1/",
                             "https://h:8o/",
                             "https://1.2.3.256/",
                             "https://1.2.3.4.5/",
                             "https://example.09/",
                             "https://[::1/",
                             "https://[::1]x/",
                             "https://[1::2::3]/",
                             "https://[::1%25eth0]/",
                             "custom://a b/",
                             "custom://:1/"}) {
        EXPECT_FALSE(Url::parse(text)) << text;
    }
}

TEST(Url, EncodesFormValuesSoThatTheyCannotEndTheirPair) {
    EXPECT_EQ(form_urlencode("a b&c=+~*-._好"), "a+b%26c%3D%2B%7E*-._%E5%A5%BD");
}

}  // namespace
}  // namespace copperleaf::test
