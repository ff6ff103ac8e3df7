// What a failed exchange leaves in the log file: never a password, key, token or storage signature.
#include "client/log_redaction.h"
#include "client_fixture.h"

namespace sondrix::client::testing {
namespace {

TEST_F(ClientTest, FailedResourceCreationLeavesNoSecretInTheLogFile)
{
    signIn(seed::kAdmin);
    // The server quotes the refused input back, as validation errors do.
    server().faults().failNext(
        "POST", QStringLiteral("/api/v2/S3/resource/create/"), 422,
        R"({"detail":[{"loc":["body","secret_key"],"msg":"too short","input":"wJalrXUtnFEMI-K7MDENG"}],)"
        R"("echo":{"access_key":"AKIAIOSFODNN7EXAMPLE"}})");
    using F = rest::S3ResourceCreateFields;
    const rest::S3ResourceCreate create([](rest::S3ResourceCreateBuilder& b) {
        b.set(&F::name, QStringLiteral("lab store"));
        b.set(&F::type, rest::ObjectStoreType::AWS);
        b.set(&F::endpoint, QStringLiteral("https://store.lab.example"));
        b.set(&F::accessKey, QStringLiteral("AKIAIOSFODNN7EXAMPLE"));
        b.set(&F::secretKey, QStringLiteral("wJalrXUtnFEMI-K7MDENG"));
    });
    EXPECT_ANY_THROW(run(api().createS3Resource(create)));
    const QString log = appLog();
    EXPECT_TRUE(log.contains(QLatin1String("https://store.lab.example"))) << "the rest of the body is still there";
    EXPECT_TRUE(log.contains(QLatin1String("too short")));
    EXPECT_FALSE(log.contains(QLatin1String("wJalrXUtnFEMI-K7MDENG"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QLatin1String("AKIAIOSFODNN7EXAMPLE"))) << log.toStdString();
}

TEST(StorageText, CredentialsOfLinksAndErrorBodiesAreMasked)
{
    const std::pair<const char*, const char*> cases[] = {
        {"https://s/b/k?X-Amz-Algorithm=AWS4&X-Amz-Credential=AKIA%2F20240101&X-Amz-Signature=ab12&x=1",
         "https://s/b/k?X-Amz-Algorithm=AWS4&X-Amz-Credential=***&X-Amz-Signature=***&x=1"},
        {"https://s/b/k?AWSAccessKeyId=AKIA&Expires=1&Signature=zz%3D",
         "https://s/b/k?AWSAccessKeyId=***&Expires=1&Signature=***"},
        {"https://acct.blob/c/b?sv=2021&sig=abc%2Bdef&se=1", "https://acct.blob/c/b?sv=2021&sig=***&se=1"},
        {"http://127.0.0.1:1/storage/k?expires=9&signature=c0ffee",
         "http://127.0.0.1:1/storage/k?expires=9&signature=***"},
        {"<Error><AWSAccessKeyId>AKIA</AWSAccessKeyId><SignatureProvided>s</SignatureProvided></Error>",
         "<Error><AWSAccessKeyId>***</AWSAccessKeyId><SignatureProvided>***</SignatureProvided></Error>"},
        {"<StringToSign>GET\n\n1\n/b/k</StringToSign><Code>SignatureDoesNotMatch</Code>",
         "<StringToSign>***</StringToSign><Code>SignatureDoesNotMatch</Code>"},
        {"no credentials here", "no credentials here"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(redactStorageText(QString::fromUtf8(in)).toStdString(), out);
    }
}

}  // namespace
}  // namespace sondrix::client::testing
