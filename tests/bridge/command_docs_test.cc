// The command table's descriptions and the texts made from them: every
// command appears in the driver's help, its manual, the fuzzing dictionary
// and, when it asks the site, in the page's status lines.
#include "bridge/command_docs.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "bridge/dispatcher.h"

namespace verandel {
namespace {

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(CommandDocsTest, EveryCommandIsDescribedAndAppearsInEveryText) {
  const std::string help = commands_help();
  const std::string man = commands_man_section();
  const std::string dict = commands_fuzz_dictionary();
  const std::string page = commands_page_module();
  std::set<std::string_view> names;
  for (const CommandDescription& command : command_descriptions()) {
    const std::string name(command.name);
    // insert reports false in second when the name is already there, which catches a command
    // listed twice.
    EXPECT_TRUE(names.insert(command.name).second) << name << " twice";
    EXPECT_FALSE(command.help.empty()) << name;
    // A command that waits for the site says so on the page while it runs.
    if (command.asks_site) {
      EXPECT_FALSE(command.pending.empty()) << name;
    }
    if (!command.pending.empty()) {
      EXPECT_TRUE(command.pending.ends_with("…")) << name;
      // The whole line is matched, indent and trailing comma included, so the name must be a key
      // of its own and not part of a longer one.
      EXPECT_TRUE(contains(page, "  " + name + ": \"" + std::string(command.pending) + "\",\n"))
          << name;
    } else {
      // A command without a pending text must have no line on the page at all.
      EXPECT_FALSE(contains(page, "  " + name + ":")) << name;
    }
    EXPECT_TRUE(contains(help, "  " + name)) << name;
    EXPECT_TRUE(contains(man, ".B " + name + "\n")) << name;
    EXPECT_TRUE(contains(dict, "\"" + name + "\"\n")) << name;
    for (const ArgumentDescription& argument : command.arguments) {
      EXPECT_FALSE(argument.type.empty()) << name << " " << argument.key;
      // Keys are listed with their JSON quotes, escaped inside the entry: token gives "\"token\"",
      // while a command name has only the outer quotes.
      EXPECT_TRUE(contains(dict, "\"\\\"" + std::string(argument.key) + "\\\"\"\n")) << argument.key;
    }
  }
  // A lower bound lets the table grow, yet fails if commands vanish or if the loop above ran over
  // an empty table.
  EXPECT_GE(names.size(), 29u);
}

TEST(CommandDocsTest, ArgumentsTypesAnswersAndSiteAreTheTables) {
  // Throws on an unknown name, so a renamed command fails with that name in the message.
  const auto find = [](std::string_view name) -> const CommandDescription& {
    for (const CommandDescription& command : command_descriptions())
      if (command.name == name) return command;
    throw std::runtime_error("no command " + std::string(name));
  };
  const CommandDescription& sync = find("save_sync");
  ASSERT_EQ(sync.arguments.size(), 2u);
  EXPECT_EQ(sync.arguments[0].key, "baseUrl");
  EXPECT_EQ(sync.arguments[0].type, "texte");
  EXPECT_EQ(sync.arguments[1].key, "token");
  EXPECT_EQ(sync.answers, Answers::view);
  EXPECT_FALSE(sync.asks_site);
  EXPECT_EQ(find("reviser_loyer").arguments[1].type, "nombre");
  EXPECT_EQ(find("export_annee").arguments[0].type, "entier");
  EXPECT_EQ(find("save_bien").arguments[0].type, "Bien");
  EXPECT_EQ(find("export_sauvegarde").answers, Answers::text);
  EXPECT_TRUE(find("ping_site").asks_site);
  EXPECT_EQ(find("ping_site").pending, "Ping du site…");
  // One exact entry pins the layout: name, typed arguments and kind of answer on one line, then
  // the description on the next, indented by six spaces.
  EXPECT_TRUE(contains(commands_help(), "  save_sync {baseUrl : texte, token : texte} — répond la vue "
                                        "du portefeuille\n      Enregistre l’adresse du site"));
}

TEST(CommandDocsTest, TheManualTakesTheSectionAtItsMark) {
  const std::string page = ".TH X 1\n@COMMANDES@\n.SH OPTIONS\n";
  const std::string made = commands_man_page(page);
  // rfind from position 0 tests the beginning only: the section must start exactly where the mark
  // stood, with load_workspace as its first command.
  EXPECT_EQ(made.rfind(".TH X 1\n.SH COMMANDES\n.TP\n.B load_workspace\n", 0), 0u) << made;
  // The text after the mark must survive, and the section must end with a full stop and a line
  // break so that the next heading starts on its own line.
  EXPECT_TRUE(made.ends_with(".\n.SH OPTIONS\n")) << made;
  EXPECT_FALSE(contains(made, "@COMMANDES@"));
}

}  // namespace
}  // namespace verandel
