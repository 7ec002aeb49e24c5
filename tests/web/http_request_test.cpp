// The engine's decisions, without the network: the port, the flag word, the header block
// that is sent, the cookies read from a response header block, and the plan of an exchange
// with its redirects.
#include <gtest/gtest.h>

#include <string>

#include "web/http_request.h"

namespace ql {
namespace {

const Text kAddress = "http://a.com/p?q=1";
const Text kAcceptLine = kDefaultAcceptLine;
const Text kLanguageLine = kDefaultLanguageLine;
const Text kRefererLine = TextJoin("Referer: ", kAddress, "\r\n");

TEST(HttpRequest, SecureAddressAndPort) {
    struct Case {
        Text address;
        bool secure;
        std::int32_t port;
    } cases[] = {
        {"http://a.com/", false, 80},
        {"http://a.com:8080/x", false, 8080},
        // Only the scheme makes a request secure, not an address in the query.
        {"http://a.com/?u=https://b.com/", false, 80},
        {"http://a.com:81/r?to=https://b.com:444/", false, 81},
        {"https://a.com/x", true, 443},
        {"https://a.com", true, 443},
        {"HTTPS://a.com/", true, 443},
        // A secure address's own port is used.
        {"https://a.com:8443/x", true, 8443},
        {"https://a.com:8443", true, 8443},
        {"https://a.com:8443?q=1", true, 8443},
        {"https://a.com/x?u=http://b.com:81/", true, 443},
        // No usable number: the default.
        {"https://a.com:/x", true, 443},
        {"https://a.com:0/", true, 443},
        {"https://a.com:70000/", true, 443},
        {"https://user:pw@a.com/", true, 443},
        {"https://user:8000@a.com:8443/", true, 8443},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSecureAddress(c.address), c.secure) << c.address.str();
        EXPECT_EQ(ConnectPort(c.address), c.port) << c.address.str();
    }
}

TEST(HttpRequest, FlagWord) {
    struct Case {
        bool secure;
        Text cookies;
        bool follow;
        std::uint32_t want;
    } cases[] = {
        {false, "", true, 0x80004010},
        {false, "", false, 0x80204010},
        {false, "a=1", true, 0x80084010},
        {false, "a=1", false, 0x80284010},
        // Blank cookies send a Cookie line but still let the system add its own.
        {false, "   ", true, 0x80004010},
        // A secure request keeps the caller's choices and the cache bypass.
        {true, "", true, 0x80800010},
        {true, "", false, 0x80A00010},
        {true, "a=1", true, 0x80880010},
        {true, "a=1", false, 0x80A80010},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RequestFlagWord(c.secure, c.cookies, c.follow), c.want)
            << c.secure << " '" << c.cookies.str() << "' " << c.follow;
    }
}

TEST(HttpRequest, AgentComesFromAUserAgentLine) {
    struct Case {
        Text headers, agent;
    } cases[] = {
        {"", kDefaultAgent},
        {"X-Agent: no\r\n", kDefaultAgent},
        {"User-Agent: Tester/1.0\r\n", "Tester/1.0"},
        {"A: 1\r\nuser-agent:   Spaced Out  \r\nB: 2\r\n", "Spaced Out"},
        // A last line without its line break has no value to read.
        {"User-Agent: Tester/1.0", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AgentFromHeaders(c.headers), c.agent) << c.headers.str();
    }
}

TEST(HttpRequest, DefaultHeaderLinesAreAddedWhereNotNamed) {
    struct Case {
        Text headers, want;
    } cases[] = {
        {"", TextJoin(kAcceptLine, kRefererLine, kLanguageLine)},
        {"X-A: 1\r\n", TextJoin("X-A: 1\r\n", kAcceptLine, kRefererLine, kLanguageLine)},
        {"accept: */*\r\n", TextJoin("accept: */*\r\n", kRefererLine, kLanguageLine)},
        // The names are substrings: Accept-Language also counts as Accept.
        {"Accept-Language: en\r\n", TextJoin("Accept-Language: en\r\n", kRefererLine)},
        {"Referer: http://r/\r\n", TextJoin("Referer: http://r/\r\n", kAcceptLine, kLanguageLine)},
        {"X-Referer-Policy: none\r\n", TextJoin("X-Referer-Policy: none\r\n", kAcceptLine, kLanguageLine)},
        // The marker goes (its first exact occurrence only) and so does the Referer line.
        {"X-A: 1\r\nRefererNo\r\n", TextJoin("X-A: 1\r\n\r\n", kAcceptLine, kLanguageLine)},
        {"RefererNoRefererNo", TextJoin("RefererNo", kAcceptLine, kLanguageLine)},
        {"refererno\r\n", TextJoin("refererno\r\n", kAcceptLine, kLanguageLine)},
        // Defaults are joined on directly.
        {"X-A: 1", TextJoin("X-A: 1", kAcceptLine, kRefererLine, kLanguageLine)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompleteHeaders(c.headers, kAddress), c.want) << c.headers.str();
    }
}

TEST(HttpRequest, HeaderBlockForGetAndPost) {
    const ByteSet form = TextToBytes("a=1&b=2");
    struct Case {
        Text method, headers;
        ByteSet body;
        Text cookies, want;
    } cases[] = {
        {"GET", "H: 1\r\n", form, "", "H: 1\r\n"},
        {"GET", "H: 1\r\n", {}, "c=1", "H: 1\r\nCookie: c=1\r\n\r\n"},
        {"GET", "H: 1\r\n", {}, "  ", "H: 1\r\nCookie:   \r\n\r\n"},
        {"POST", "H: 1\r\n", {}, "", "H: 1\r\n"},
        {"POST", "H: 1\r\n", form, "",
         "H: 1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 7\r\n"},
        {"POST", "content-type: text/plain\r\n", form, "c=1",
         "content-type: text/plain\r\nContent-Length: 7\r\nCookie: c=1\r\n\r\n"},
        {"POST", "Content-Length: 7\r\n", form, "",
         "Content-Length: 7\r\nContent-Type: application/x-www-form-urlencoded\r\n"},
        // The method is compared exactly.
        {"post", "H: 1\r\n", form, "", "H: 1\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RequestHeaderBlock(c.method, c.headers, c.body, c.cookies), c.want)
            << c.method.str() << " " << c.headers.str();
    }
    EXPECT_EQ(CookieLine(""), Text());
    EXPECT_EQ(CookieLine("a=1; b=2"), Text("Cookie: a=1; b=2\r\n\r\n"));
}

TEST(HttpRequest, ReceivedCookiesFromTheHeaderBlock) {
    using Cookies = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        Text block, text;
        Cookies stored;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "", {}},
        {"HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nX: y\r\nSet-Cookie: b=2; path=/\r\n\r\n",
         "a=1;b=2;",
         {{"a", "1; path=/"}, {"b", "2; path=/"}}},
        // No ";": only ";" is collected, but the cookie is stored.
        {"HTTP/1.1 200 OK\r\nSet-Cookie: a=b\r\n\r\n", ";", {{"a", "b"}}},
        {"HTTP/1.1 302 Found\r\nset-cookie: s=x=y; Path=/p\r\n\r\n", "s=x=y;", {{"s", "x=y; Path=/p"}}},
        // The last line may lack its line break.
        {"HTTP/1.1 200 OK\r\nSet-Cookie: z=9;", "z=9;", {{"z", "9;"}}},
        {"HTTP/1.1 200 OK\r\nSet-Cookie: bare;\r\n\r\n", "bare;", {{"", "bare;"}}},
        // "Set-Cookie:" without its space is not a cookie line.
        {"HTTP/1.1 200 OK\r\nSet-Cookie:a=1\r\n\r\n", "", {}},
    };
    for (const Case& c : cases) {
        const ReceivedCookies got = CollectReceivedCookies(c.block);
        EXPECT_EQ(got.text, c.text) << c.block.str();
        Cookies stored;
        for (const ReceivedCookie& cookie : got.cookies) {
            stored.emplace_back(cookie.name.str(), cookie.value.str());
        }
        EXPECT_EQ(stored, c.stored) << c.block.str();
    }
}

TEST(HttpRequest, PlanOfAnExchange) {
    HttpRequestInput in;
    in.address = "http://Example.com:8080/form?x=1";
    in.method = "POST";
    in.proxy = "127.0.0.1:3128";
    in.headers = "User-Agent: T/2\r\nReferer: http://r/\r\n";
    in.body = TextToBytes("k=v");
    in.cookies = "s=1";
    in.followRedirects = false;
    const HttpRequestPlan plan = PlanHttpRequest(in);
    EXPECT_EQ(plan.agent, Text("T/2"));
    EXPECT_FALSE(plan.direct);
    EXPECT_EQ(plan.proxyList, Text("http=127.0.0.1:3128"));
    EXPECT_EQ(plan.host, Text("example.com"));
    EXPECT_EQ(plan.port, 8080);
    EXPECT_EQ(plan.path, Text("/form?x=1"));
    EXPECT_EQ(plan.flags, 0x80284010u);
    EXPECT_EQ(plan.headerBlock, TextJoin("User-Agent: T/2\r\nReferer: http://r/\r\n", kAcceptLine, kLanguageLine,
                                         kFormContentTypeLine, "Content-Length: 3\r\nCookie: s=1\r\n\r\n"));
    EXPECT_EQ(plan.sentBody, in.body);
    EXPECT_EQ(plan.cookieAddress, Text("http://example.com"));

    in.method = "GET";
    in.proxy = "";
    const HttpRequestPlan get = PlanHttpRequest(in);
    EXPECT_TRUE(get.direct);
    EXPECT_TRUE(get.sentBody.empty());
}

TEST(HttpRequest, RedirectTargetAndMethod) {
    struct Case {
        Text base, location, want;
    } cases[] = {
        {"http://a.com/x/y?q=1", "HTTP://b.com/z", "HTTP://b.com/z"},
        {"http://a.com/x/y", "https://b.com/", "https://b.com/"},
        {"https://a.com:8443/x", "//b.com/z", "https://b.com/z"},
        {"http://a.com:81/x/y?q=/w", "/z?r=1", "http://a.com:81/z?r=1"},
        {"http://a.com/x/y?q=/w", "z", "http://a.com/x/z"},
        {"http://a.com", "z", "http://a.com/z"},
        {"http://a.com/redirect?to=/redirect", "/redirect?to=/redirect", "http://a.com/redirect?to=/redirect"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RedirectTarget(c.base, c.location), c.want) << c.base.str() << " + " << c.location.str();
    }
    struct Method {
        const char* method;
        std::int32_t status;
        const char* want;
        bool keepsBody;
    } methods[] = {
        {"POST", 301, "GET", false}, {"POST", 302, "GET", false}, {"POST", 303, "GET", false},
        {"POST", 307, "POST", true}, {"POST", 308, "POST", true}, {"GET", 302, "GET", true},
    };
    HttpRequestInput hop;
    hop.address = "http://a.com/form";
    hop.body = TextToBytes("k=v");
    for (const Method& m : methods) {
        hop.method = m.method;
        const HttpRequestInput next = RedirectedInput(hop, m.status, "http://b.com/");
        EXPECT_EQ(next.address, Text("http://b.com/"));
        EXPECT_EQ(next.method, Text(m.want)) << m.method << " " << m.status;
        EXPECT_EQ(next.body.empty(), !m.keepsBody) << m.method << " " << m.status;
        // The first address stays the Referer.
        EXPECT_EQ(PlanHttpRequest(next).headerBlock.str().find("Referer: http://a.com/form\r\n") != std::string::npos,
                  true);
    }
}

}  // namespace
}  // namespace ql
