// Signed storage links: upload and download without credentials, the quoted-MD5 ETag, links that are
// tampered with, expired or used with the wrong method, and the upload and log-deposit confirmations.
#include <QCryptographicHash>
#include <QUrl>

#include "server_fixture.h"

namespace sondrix::devserver::testing {
namespace {

namespace s = seed;

QByteArray md5Hex(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

class StorageTest : public ServerTest {
protected:
    // The part of a link after the server's base URL.
    QByteArray target(const std::string& link)
    {
        // Links from the server are absolute, while send() prepends the base URL itself, so only
        // the rest may be passed on.
        const QByteArray full = QByteArray::fromStdString(link);
        const QByteArray base = server().baseUrl().toUtf8();
        EXPECT_TRUE(full.startsWith(base)) << link;
        return full.mid(base.size());
    }
    // Sends no token: the signature in the link is what authorizes the upload.
    Reply put(const QByteArray& where, const QByteArray& content)
    {
        return send({"PUT", where, content, "application/octet-stream", {}});
    }
    QByteArray token_ = {};
};

TEST_F(StorageTest, UploadsAFileVersionAndServesItBack)
{
    token_ = tokenFor(s::kAlice);
    // Starts with the HDF5 signature, whose high byte and CR LF pair would show any text
    // conversion on the way. The literal holds no NUL, where QByteArray would stop reading it.
    const QByteArray content = "\x89HDF\r\n\x1a\n some bytes";
    const Json announce{{"name", "run.h5"},
                        {"uuid", "77777777-0000-4000-8000-0000000000e1"},
                        {"filename", "run.h5"},
                        {"immutable", true},
                        {"file_generator", "sondrix"},
                        {"version_id", 5},
                        {"creator", "alice"},
                        {"collected", "2025-03-05T10:20:30.123Z"},
                        {"size", content.size()},
                        {"type", "HDF5"},
                        {"ranking", 0},
                        {"ds_uuid", s::kCooldown2.toStdString()}};
    // The order matters: the version is announced, then a link is requested for it, the content is
    // put there, and validation compares that content with the checksum.
    ASSERT_EQ(sendJson("POST", "/api/v2/file/", announce, token_).status, 200);
    const Json link =
        get("/api/v2/file/presigned_link/single_part/?file_uuid=77777777-0000-4000-8000-0000000000e1&version_id=5",
            token_)
            .json();
    EXPECT_EQ(link["version_id"], 5);
    const QByteArray uploadTarget = target(link["url"]);

    const Reply uploaded = put(uploadTarget, content);
    ASSERT_EQ(uploaded.status, 200) << uploaded.body.toStdString();
    EXPECT_EQ(uploaded.header("ETag"), '"' + md5Hex(content) + '"');
    // Looks at the last logged request, so it has to come straight after the upload, before
    // another call adds an entry.
    EXPECT_FALSE(server().requestLog().entries().last().hasHeader("Authorization"));

    const Json validate{{"uuid", "77777777-0000-4000-8000-0000000000e1"},
                        {"version_id", 5},
                        {"upload_id", ""},
                        {"md5_checksum", md5Hex(content).toStdString()}};
    EXPECT_EQ(sendJson("POST", "/api/v2/file/validate_upload/single_part/", validate, token_).status, 202);

    const Json versions =
        get("/api/v2/file/read/?uuid=77777777-0000-4000-8000-0000000000e1&version_id=5", token_).json();
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions[0]["status"], "secured");
    EXPECT_EQ(versions[0]["md5_checksum"], md5Hex(content).toStdString());
    // The validity is a point in time in seconds, so it is compared with the server's own clock,
    // which the test controls, not the system time.
    EXPECT_GT(versions[0]["S3_validity"].get<double>(), double(server().nowSeconds()));
    const Reply downloaded = get(target(versions[0]["S3_link"]), {});
    EXPECT_EQ(downloaded.status, 200);
    EXPECT_EQ(downloaded.body, content);
    EXPECT_EQ(downloaded.header("ETag"), '"' + md5Hex(content) + '"');
}

TEST_F(StorageTest, ValidationChecksTheUploadedContent)
{
    token_ = tokenFor(s::kAlice);
    const QByteArray announced = s::kAnnouncedFile.toUtf8();
    // One request serves three attempts: it claims the MD5 of "abc" while the storage holds
    // nothing, then "abd", then "abc". Only the last may pass.
    const Json validate{{"uuid", announced.toStdString()},
                        {"version_id", 1},
                        {"upload_id", ""},
                        {"md5_checksum", md5Hex("abc").toStdString()}};
    const Reply nothingYet = sendJson("POST", "/api/v2/file/validate_upload/single_part/", validate, token_);
    EXPECT_EQ(nothingYet.status, 400);

    const Json link =
        get("/api/v2/file/presigned_link/single_part/?file_uuid=" + announced + "&version_id=1", token_).json();
    ASSERT_EQ(put(target(link["url"]), "abd").status, 200);
    const Reply mismatch = sendJson("POST", "/api/v2/file/validate_upload/single_part/", validate, token_);
    EXPECT_EQ(mismatch.status, 400);
    EXPECT_EQ(mismatch.detail(), "The MD5 checksum does not match the uploaded content");
    // A mismatch leaves the version pending, so the client can upload again and repeat the
    // validation.
    EXPECT_EQ(state().file(s::kAnnouncedFile, 1)->status, QStringLiteral("pending"));

    // The same link is used a second time, and the new content replaces the old.
    ASSERT_EQ(put(target(link["url"]), "abc").status, 200);
    EXPECT_EQ(sendJson("POST", "/api/v2/file/validate_upload/single_part/", validate, token_).status, 202);
    EXPECT_EQ(state().file(s::kAnnouncedFile, 1)->status, QStringLiteral("secured"));
}

TEST_F(StorageTest, RefusesLinksThatAreNotExactlyAsSigned)
{
    token_ = tokenFor(s::kAlice);
    const Json versions = get("/api/v2/file/read/?uuid=" + s::kNotesFile.toUtf8() + "&version_id=2", token_).json();
    // Entry 1 of the reply is version 2, whose link contains the "/2/notes.txt" that is replaced
    // below.
    const QByteArray download = target(versions[1]["S3_link"]);
    ASSERT_EQ(get(download, {}).body, "Cooldown notes.\nBase temperature 12 mK.\n");

    QByteArray otherObject = download;
    otherObject.replace("/2/notes.txt", "/1/notes.txt");
    QByteArray tamperedSignature = download;
    // Swaps the last character for one that is sure to differ: a final 0 becomes 1, anything else
    // becomes 0. The length stays the same, so only the value is wrong.
    tamperedSignature.chop(1);
    tamperedSignature += download.endsWith('0') ? '1' : '0';
    QByteArray laterExpiry = download;
    // The 8 is the length of "expires=", so the 9 lands in front of the number: 123 would become
    // 9123, a later time that the signature does not cover.
    const qsizetype at = laterExpiry.indexOf("expires=") + 8;
    laterExpiry.insert(at, "9");
    QByteArray unsignedLink = download.left(download.indexOf('?'));

    const struct {
        const char* name;
        QByteArray method;
        QByteArray target;
    } cases[] = {
        {"another object", "GET", otherObject},
        {"changed signature", "GET", tamperedSignature},
        {"later expiry", "GET", laterExpiry},
        {"no signature", "GET", unsignedLink},
        {"download link used to upload", "PUT", download},
    };
    for (const auto& c : cases) {
        // The PUT carries a body so that, if it were accepted, the stored notes would change and
        // the comparison after the loop would fail.
        const Reply r = send({c.method, c.target, c.method == "PUT" ? QByteArray("x") : QByteArray(), {}, {}});
        EXPECT_EQ(r.status, 403) << c.name;
    }
    EXPECT_EQ(get(download, {}).body, "Cooldown notes.\nBase temperature 12 mK.\n");  // the PUT changed nothing
    const Reply withToken = get(download, token_);
    EXPECT_EQ(withToken.status, 400);  // a link is fetched without the server's credentials
    EXPECT_TRUE(withToken.body.contains("Only one auth mechanism allowed"));

    // Moves the fake clock one second past an hour, so the link expires without a real wait. This
    // comes last because download is unusable afterwards.
    clock_.advance(std::chrono::seconds(3601));
    EXPECT_EQ(get(download, {}).status, 403);
}

TEST_F(StorageTest, UnsecuredVersionsHaveNoDownloadLink)
{
    token_ = tokenFor(s::kAlice);
    const Json versions = get("/api/v2/file/read/?uuid=" + s::kAnnouncedFile.toUtf8() + "&version_id=1", token_).json();
    // The keys must be absent altogether, not present with a null value.
    EXPECT_FALSE(versions[0].contains("S3_link"));
    EXPECT_FALSE(versions[0].contains("S3_validity"));
}

TEST_F(StorageTest, LogDepositRunsCreateUploadConfirm)
{
    token_ = tokenFor(s::kAlice);
    // The encoded name decodes to ../../etc/passwd. The + in the reason stands for a space, as the
    // listing further down confirms.
    const Reply created = send(
        {"POST", "/api/v2/logs/deposit/create/?file_name=..%2F..%2Fetc%2Fpasswd&reason=app+crashed", {}, {}, token_});
    ASSERT_EQ(created.status, 200);
    const Json info = created.json();
    const std::string key = info["key"];
    // The file name becomes one component of the key, never a way up or down the key's folders.
    const QStringList parts = QString::fromStdString(key).split(QLatin1Char('/'));
    // Splitting at the slashes must give exactly three parts; a slash kept from the file name
    // would add more, and the check for a leading dot rules out a last part of "..".
    ASSERT_EQ(parts.size(), 3) << key;
    EXPECT_EQ(parts[0], QStringLiteral("logs"));
    EXPECT_FALSE(parts[2].startsWith(QLatin1Char('.'))) << key;
    // The key contains slashes, so it is encoded before it goes into the query.
    const QByteArray confirmTarget =
        "/api/v2/logs/deposit/confirm/?key=" + encodeQueryComponent(QString::fromStdString(key));
    EXPECT_EQ(send({"POST", confirmTarget, {}, {}, token_}).status, 400);  // nothing uploaded yet
    ASSERT_EQ(put(target(info["url"]), "PK\x03\x04 zip").status, 200);
    // Tried after the upload, so the refusal comes from the different user and not from missing
    // content. The owner's confirmation then still succeeds.
    EXPECT_EQ(send({"POST", confirmTarget, {}, {}, tokenFor(s::kCarol)}).status, 403);
    EXPECT_EQ(send({"POST", confirmTarget, {}, {}, token_}).status, 200);

    const Json listed = get("/api/v2/logs/?username=alice&offset=0&limit=50", token_).json();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["status"], "secured");
    EXPECT_EQ(listed[0]["reason"], "app crashed");
    EXPECT_EQ(listed[0]["user"]["username"], "alice");
    // The listing hands out a link that works without a token and returns the deposited bytes.
    EXPECT_EQ(get(target(listed[0]["url"]), {}).body, "PK\x03\x04 zip");
}

TEST_F(StorageTest, BugReportsAreKept)
{
    const Json report{{"subject", "sondrix BUG REPORT"}, {"description", "Deposit uploaded: true"}};
    EXPECT_EQ(sendJson("POST", "/api/v3/bug-reports", report, tokenFor(s::kAlice)).status, 201);
    // Stops the test here if the list is empty, because first() needs an element.
    ASSERT_EQ(state().bugReports.size(), 1);
    // The report names no user, so the sender has to come from the token.
    EXPECT_EQ(state().bugReports.first().sub, s::kAlice);
    EXPECT_EQ(state().bugReports.first().description, QStringLiteral("Deposit uploaded: true"));
}

}  // namespace
}  // namespace sondrix::devserver::testing
