// What the bridge sends to a page: events and the answers of commands that
// reply later reach the page only while it is on one of the app's origins,
// judged when they are sent, not when the call came in.
#include "app/bridge.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace corvane;
using Reach = BridgeObject::PageReach;

namespace {

struct Probe {
  Reach reach = Reach::Ours;
  BridgeObject bridge{[](const QString&, const QString&) { return QString(); }, [this] { return reach; }};
  std::vector<QString> answers;
  std::vector<QString> events;
  Probe() {
    QObject::connect(&bridge, &BridgeObject::answered,
                     [this](int id, const QString& answer) { answers.push_back(QString::number(id) + answer); });
    QObject::connect(&bridge, &BridgeObject::event,
                     [this](const QString& name, const QString&) { events.push_back(name); });
  }
};

}  // namespace

TEST(Bridge, DeferredAnswerGoesOnlyToAPageStillOnTheAppsOrigin) {
  Probe p;
  // The call came from our page; by the time the vault answers, the page is
  // elsewhere (or gone): the secret is not sent.
  const int first = p.bridge.reserveReply();
  p.reach = Reach::Foreign;
  EXPECT_FALSE(p.bridge.answerLater(first, R"({"ok":"sk-secret"})"));
  p.reach = Reach::Gone;
  EXPECT_FALSE(p.bridge.answerLater(first, R"({"ok":"sk-secret"})"));
  EXPECT_TRUE(p.answers.empty());

  p.reach = Reach::Ours;
  const int second = p.bridge.reserveReply();
  EXPECT_TRUE(p.bridge.answerLater(second, R"({"ok":null})"));
  EXPECT_EQ(p.answers, std::vector<QString>{QString::number(second) + R"({"ok":null})"});
}

TEST(Bridge, EventsSkipAForeignPageAndFailOnlyForAMissingOne) {
  Probe p;
  EXPECT_TRUE(p.bridge.deliver("pill-state", "{}"));
  p.reach = Reach::Foreign;
  EXPECT_TRUE(p.bridge.deliver("sync-chat", "{}"));  // nothing to it, and no error for the sender
  p.reach = Reach::Gone;
  EXPECT_FALSE(p.bridge.deliver("stream-end", "null"));
  EXPECT_EQ(p.events, std::vector<QString>{"pill-state"});
}
