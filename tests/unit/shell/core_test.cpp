#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shell/core/core.h"
#include "shell/core/listener_ids.h"
#include "shell/core/posix_path.h"
#include "shell/core/resource_table.h"

namespace kelvo::shell::core {
namespace {

using nlohmann::json;

TEST(CoreHandlers, EveryHandlerIsADefaultSetCommandOfItsGroup) {
    EXPECT_EQ(core_handler_problems(), std::vector<std::string>());
    // Every default-set command is served.
    EXPECT_EQ(core_commands_without_handler(), std::vector<std::string>());
    EXPECT_NE(find_core_handler("core.menu.new"), nullptr);
    EXPECT_NE(find_core_handler("core.tray.set_menu"), nullptr);
    EXPECT_NE(find_core_handler("core.window.inner_size"), nullptr);
    for (const char* name : {"core.window.set_size", "core.window.close", "core.webview.create",
                             "core.app.show", "core.window", "inner_size", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(find_core_handler(name), nullptr);
    }
}

TEST(ListenerIds, DeliveryStopsWithTheLastListener) {
    ListenerIds ids;
    ListenerIds::EventSet delivered;
    ids.listen(delivered, "tick", 1);
    ids.listen(delivered, "tick", 2);
    ids.listen(delivered, "other", 3);
    EXPECT_TRUE(ids.unlisten(delivered, "tick", 1));
    EXPECT_TRUE(delivered.contains("tick"));
    EXPECT_FALSE(ids.unlisten(delivered, "tick", 1));
    EXPECT_FALSE(ids.unlisten(delivered, "tick", 3));
    EXPECT_TRUE(ids.unlisten(delivered, "tick", 2));
    EXPECT_FALSE(delivered.contains("tick"));
    EXPECT_TRUE(delivered.contains("other"));
}

TEST(ListenerIds, IdsOfAnEarlierPageDoNotKeepAnEventAlive) {
    ListenerIds ids;
    ListenerIds::EventSet delivered;
    ids.listen(delivered, "tick", 1);
    ids.listen(delivered, "tick", 2);
    delivered.clear();  // a new page committed
    ids.listen(delivered, "tick", 1);
    EXPECT_TRUE(ids.unlisten(delivered, "tick", 1));
    EXPECT_FALSE(delivered.contains("tick"));
    EXPECT_FALSE(ids.unlisten(delivered, "tick", 2));
}

TEST(ResourceTable, IdsAreOwnedTypedAndNeverReused) {
    ResourceTable table;
    int a = 0;
    int b = 0;
    const auto first = table.add(&a, std::make_shared<std::string>("one"));
    const auto second = table.add(&b, std::make_shared<int>(2));
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    EXPECT_EQ(*table.get<std::string>(&a, first), "one");
    EXPECT_EQ(table.get<std::string>(&b, first), nullptr) << "another owner's id is unknown";
    bool wrong_type = false;
    EXPECT_EQ(table.get<int>(&a, first, &wrong_type), nullptr);
    EXPECT_TRUE(wrong_type);
    EXPECT_FALSE(table.close(&b, first));
    EXPECT_TRUE(table.close(&a, first));
    EXPECT_FALSE(table.close(&a, first));
    table.add(&b, std::make_shared<int>(3));
    EXPECT_EQ(table.count(&b), 2u);
    table.drop_owner(&b);
    EXPECT_EQ(table.count(&b), 0u);
    EXPECT_EQ(table.add(&a, std::make_shared<int>(4)), 4u);
}

// Node's path.posix answers for the same inputs, read from a real node.
json node_answers(const json& inputs, const std::string& cwd) {
    const std::string script = "process.cwd = () => " + json(cwd).dump() + ";" + R"JS(
const p = require("path").posix;
const inputs = JSON.parse(require("fs").readFileSync(0, "utf8"));
const out = inputs.map(([op, args]) => {
  switch (op) {
    case "resolve": return p.resolve(...args);
    case "join": return p.join(...args);
    case "basename": return args.length > 1 ? p.basename(args[0], args[1]) : p.basename(args[0]);
    case "isAbsolute": return p.isAbsolute(args[0]);
    default: return p[op](args[0]);
  }
});
process.stdout.write(JSON.stringify(out));
)JS";
    const std::string input_file = testing::TempDir() + "/path-inputs.json";
    {
        FILE* f = std::fopen(input_file.c_str(), "w");
        const std::string text = inputs.dump();
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    const std::string script_file = testing::TempDir() + "/path-check.js";
    {
        FILE* f = std::fopen(script_file.c_str(), "w");
        std::fwrite(script.data(), 1, script.size(), f);
        std::fclose(f);
    }
    const std::string command = "node " + script_file + " < " + input_file;
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, n);
    }
    pclose(pipe);
    return json::parse(output, nullptr, false);
}

TEST(PosixPath, AnswersAsNodePathPosix) {
    const std::vector<std::string> samples = {
        "",
        "/",
        "//",
        "///",
        ".",
        "..",
        "./",
        "../",
        "a",
        "a/",
        "/a",
        "/a/",
        "a/b/c",
        "/a/b/c/",
        "a//b",
        "a/./b",
        "a/../b",
        "../a/..",
        "/../a",
        "a/b/../../..",
        "/a/b/../../../c",
        "./a/./b/.",
        "...",
        ".../..",
        "a/..b/c",
        ".hidden",
        "/x/.hidden",
        "file.txt",
        "/x/file.tar.gz",
        "file.",
        "a/b.c/",
        "a/b.c//",
        "..txt",
        "/..",
        "//a",
        "//a/b",
        "a/ü/é.png",
        "/home/user/dir/file.txt",
        "dir/sub/",
        "./.././x",
        "x/y/z/../..",
    };
    const std::string cwd = "/srv/site/dir";
    json inputs = json::array();
    std::vector<std::string> mine;
    auto add = [&](const char* op, json args, std::string answer) {
        inputs.push_back(json::array({op, args}));
        mine.push_back(std::move(answer));
    };
    for (const std::string& s : samples) {
        add("normalize", {s}, normalize_path(s));
        add("dirname", {s}, dirname_of(s));
        add("extname", {s}, extname_of(s));
        add("basename", {s}, basename_of(s));
        add("isAbsolute", {s}, is_absolute_path(s) ? "true" : "false");
        for (const char* suffix : {".txt", "c", "", "file.txt", "/"}) {
            add("basename", {s, suffix}, basename_of(s, std::string_view(suffix)));
        }
        for (const std::string& t :
             {std::string("b/c"), std::string("/abs"), std::string(""), std::string(".."), s}) {
            const std::vector<std::string> pair = {s, t};
            add("join", pair, join_paths(pair));
            add("resolve", pair, resolve_path(pair, cwd));
        }
    }
    add("join", json::array(), join_paths({}));
    add("resolve", json::array(), resolve_path({}, cwd));
    const std::vector<std::string> three = {"a", "../../..", "b"};
    add("join", three, join_paths(three));
    add("resolve", three, resolve_path(three, cwd));

    const json node = node_answers(inputs, cwd);
    ASSERT_TRUE(node.is_array()) << "node did not answer";
    ASSERT_EQ(node.size(), mine.size());
    for (std::size_t i = 0; i < mine.size(); ++i) {
        const json expected =
            node[i].is_boolean() ? json(node[i].get<bool>() ? "true" : "false") : node[i];
        EXPECT_EQ(json(mine[i]), expected) << inputs[i].dump();
    }
}

}  // namespace
}  // namespace kelvo::shell::core
