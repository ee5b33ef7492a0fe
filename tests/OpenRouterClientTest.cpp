#include "services/OpenRouterClient.h"

#include "FakeChatService.h"
#include "LogCapture.h"
#include "RecordingSleeper.h"
#include "StopWhen.h"

#include <gtest/gtest.h>

using namespace palaverly;
using namespace palaverly::test;
using namespace std::chrono_literals;
using ClientError = OpenRouterClient::ClientError;

namespace {

class OpenRouterClientTest : public ::testing::Test {
protected:
    OpenRouterClient makeClient(OpenRouterClient::Timeouts timeouts = {})
    {
        return OpenRouterClient(service.endpointUrl(), service.apiKey(), sleeper, timeouts);
    }
    OpenRouterClient::Result complete(const OpenRouterClient& client)
    {
        return client.complete("Ты пишешь заголовки.", "SPEAKER_00: Привет", {});
    }
    std::vector<QString> errors() const { return log.errors("OpenRouterClient"); }

    FakeChatService service;
    std::shared_ptr<RecordingSleeper> sleeper = std::make_shared<RecordingSleeper>();
    LogCapture log;
};

ClientError clientError(const OpenRouterClient::Failure& failure)
{
    const auto* error = failure.serviceError();
    return error ? *error : ClientError::httpFailed(-1, "<not a ClientError: " + failure.description() + ">");
}

} // namespace

TEST_F(OpenRouterClientTest, SendsTheFixedModelBothMessagesAndNoReasoning)
{
    service.scriptAnswers({FakeChatService::replyChoices({"\n\n  Итог встречи:\nпункт один \n\n", "второй"})});
    const auto reply = makeClient().complete("Системный \"промпт\"\n/ с переводом", "Текст\tзаметки", {});
    ASSERT_TRUE(reply) << reply.error().description();
    EXPECT_EQ(*reply, "Итог встречи:\nпункт один");

    const auto request = service.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/chat/completions");
    EXPECT_EQ(
        request.headerNames(), (std::vector<std::string>{"authorization", "content-length", "content-type", "host"}));
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Authorization"), "Bearer sk-fake-0123456789abcdefg");
    EXPECT_EQ(request.body,
        R"({"model":"qwen-summary","messages":[{"role":"system","content":"Системный \"промпт\"\n/ с переводом"},)"
        R"({"role":"user","content":"Текст\tзаметки"}],"reasoning":{"enabled":false}})");
    EXPECT_TRUE(sleeper->delays().empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(OpenRouterClientTest, BlankOrMissingRepliesAreRetriedThenReportedEmpty)
{
    const auto client = makeClient();
    service.scriptAnswers(
        {FakeChatService::reply(""), FakeChatService::reply(" \n\t\n "), FakeChatService::reply("\u00a0\u2003\n")});
    auto reply = complete(client);
    ASSERT_FALSE(reply);
    EXPECT_EQ(clientError(reply.error()), ClientError::empty());
    EXPECT_EQ(reply.error().description(), "Сервер итогов вернул пустой ответ");
    EXPECT_EQ(sleeper->delaySeconds(), (std::vector<long>{2, 4}));
    EXPECT_EQ(errors(),
        (std::vector<QString>{"Summary attempt 1 failed, retry in 2s: Сервер итогов вернул пустой ответ",
            "Summary attempt 2 failed, retry in 4s: Сервер итогов вернул пустой ответ"}));

    service.scriptAnswers(std::vector<FakeAnswer>(3, FakeChatService::replyChoices({})));
    reply = complete(client);
    ASSERT_FALSE(reply);
    EXPECT_EQ(clientError(reply.error()), ClientError::empty());
    EXPECT_EQ(service.calls().size(), 6u);
}

TEST_F(OpenRouterClientTest, ClientErrorsEndAtOnceServerErrorsAreRetried)
{
    OpenRouterClient wrongKey(service.endpointUrl(), "sk-wrong-key-000000000000", sleeper);
    auto reply = complete(wrongKey);
    ASSERT_FALSE(reply);
    const auto error = clientError(reply.error());
    EXPECT_EQ(error.kind(), ClientError::Case::httpFailed);
    EXPECT_EQ(error.statusCode(), 401);
    EXPECT_NE(error.body().find("Invalid API key"), std::string::npos);
    EXPECT_EQ(reply.error().description(), "Сервер итогов вернул HTTP 401: " + error.body());
    EXPECT_EQ(service.requests().size(), 1u);
    EXPECT_TRUE(sleeper->delays().empty());

    const auto client = makeClient();
    service.scriptAnswers(std::vector<FakeAnswer>(3, FakeAnswer::reply(500, "upstream down", "text/plain")));
    reply = complete(client);
    ASSERT_FALSE(reply);
    EXPECT_EQ(clientError(reply.error()), ClientError::httpFailed(500, "upstream down"));
    EXPECT_EQ(service.requests().size(), 4u);
    EXPECT_EQ(sleeper->delaySeconds(), (std::vector<long>{2, 4}));

    // A recovery on the last attempt is a success; a body that is not UTF-8 is reported empty.
    service.scriptAnswers({FakeAnswer::reply(502, "\xc3\x28", "text/plain"), FakeAnswer::reset()});
    reply = complete(client);
    ASSERT_TRUE(reply) << reply.error().description();
    EXPECT_EQ(*reply, "Готово");
    EXPECT_EQ(errors().at(2), "Summary attempt 1 failed, retry in 2s: Сервер итогов вернул HTTP 502: ");
    EXPECT_EQ(errors().at(3), "Summary attempt 2 failed, retry in 4s: Сетевое соединение было потеряно.");
}

TEST_F(OpenRouterClientTest, MalformedOversizedAndStalledAnswersFailWithoutCrashing)
{
    const auto client = makeClient({.requestIdle = 300ms, .resource = 30s});
    const nlohmann::json nullContent = {{"choices",
        {{{"message", {{"role", "assistant"}, {"content", "ok"}}}},
            {{"message", {{"role", "assistant"}, {"content", nullptr}}}}}}};
    service.scriptAnswers({FakeAnswer::json(200, nullContent), FakeAnswer::reply(200, "{\"choices\":\"\xff\"}"),
        FakeAnswer::json(200, {{"object", "chat.completion"}})});
    auto reply = complete(client);
    ASSERT_FALSE(reply);
    ASSERT_TRUE(reply.error().decodingError());
    EXPECT_EQ(reply.error().decodingError()->kind, DecodingError::Kind::missingData);
    EXPECT_EQ(
        errors().at(0), "Summary attempt 1 failed, retry in 2s: Не удалось прочитать данные, так как они отсутствуют.");
    EXPECT_EQ(errors().at(1),
        "Summary attempt 2 failed, retry in 4s: Не удалось прочитать данные, так как они имеют неверный формат.");

    service.scriptAnswers({FakeAnswer::endless(), FakeAnswer::generated(200, 100 * 1024 * 1024), FakeAnswer::stall()});
    reply = complete(client);
    ASSERT_FALSE(reply);
    ASSERT_TRUE(reply.error().transportError());
    EXPECT_EQ(reply.error().description(), "Превышен лимит времени на запрос.");
    EXPECT_EQ(errors().at(2), "Summary attempt 1 failed, retry in 2s: Сервер итогов вернул некорректный ответ");
    EXPECT_EQ(errors().at(3), "Summary attempt 2 failed, retry in 4s: Сервер итогов вернул некорректный ответ");
    service.server().releaseStalls();

    // The key travels in its header only.
    for (const auto& line : log.lines())
        EXPECT_FALSE(line.message.contains(QString::fromStdString(service.apiKey()))) << line.message.toStdString();
}

TEST_F(OpenRouterClientTest, CancellationEndsARequestOrAWaitPromptly)
{
    const auto runAndStop = [](const OpenRouterClient& client, const std::function<bool()>& ready) {
        auto [result, lag] = stopWhen<OpenRouterClient::Result>(
            [&](std::stop_token stop) { return client.complete("s", "u", stop); }, ready);
        EXPECT_LT(lag, 500ms);
        return result;
    };

    service.scriptAnswers({FakeAnswer::stall()});
    auto reply = runAndStop(makeClient(), [&] { return service.requests().size() == 1; });
    ASSERT_FALSE(reply);
    EXPECT_TRUE(reply.error().isCancelled());
    EXPECT_TRUE(sleeper->delays().empty());
    service.server().releaseStalls();

    service.scriptAnswers({FakeAnswer::reply(503, "later")});
    const OpenRouterClient patient(service.endpointUrl(), service.apiKey(), std::make_shared<SteadySleeper>());
    reply = runAndStop(patient, [&] { return !errors().empty(); });
    ASSERT_FALSE(reply);
    EXPECT_TRUE(reply.error().isCancelled());
    EXPECT_EQ(service.requests().size(), 2u);
}
