// -protect / -unprotect end to end: the real agent against gnome-keyring in
// the private session.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <regex>
#include <set>

#include "support/eventually.h"
#include "support/keyring_control.h"
#include "support/process_runner.h"
#include "vault/base64.h"
#include "vault/cipher.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using testing::runAgent;
using testing::RunResult;

const std::vector<std::string> kItem = {"service", "com.quorvel.vault", "account", "key"};

testing::RunOptions withInput(std::string input, std::vector<std::string> env = {},
                              std::chrono::milliseconds timeout = 10000ms) {
    testing::RunOptions options;
    options.input = std::move(input);
    options.env = std::move(env);
    options.timeout = timeout;
    return options;
}

std::vector<std::string> secretTool(std::vector<std::string> command) {
    command.insert(command.begin(), "secret-tool");
    command.insert(command.end(), kItem.begin(), kItem.end());
    return command;
}

RunResult secretToolRun(const std::vector<std::string>& command, const std::string& input = {}) {
    return testing::run(secretTool(command), withInput(input));
}

// The items of the vault, locked ones and those without a schema included:
// secret-tool starts each with its object path (its tail) in brackets.
int vaultItemCount() {
    std::string listing = secretToolRun({"search", "--all"}).out;
    int count = 0;
    for (const auto& line : testing::splitLines(listing))
        if (line.size() > 2 && line.rfind("[/", 0) == 0 && line.back() == ']') ++count;
    return count;
}

std::vector<std::string> createdTimes() {
    std::string listing = secretToolRun({"search", "--all"}).out;
    std::vector<std::string> times;
    std::regex created("created = ([0-9: -]+)");
    for (std::sregex_iterator it(listing.begin(), listing.end(), created), end; it != end; ++it)
        times.push_back((*it)[1]);
    return times;
}

void clearVault() {
    for (int i = 0; i < 10 && vaultItemCount() > 0; ++i) secretToolRun({"clear"});
    ASSERT_EQ(vaultItemCount(), 0) << "the vault items could not be removed";
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        text.push_back(digits[c >> 4]);
        text.push_back(digits[c & 15]);
    }
    return text;
}

// The only item's secret; secret-tool writes it raw when stdout is a pipe.
std::string storedKey() { return secretToolRun({"lookup"}).out; }

// Opens the box with Python's AES-GCM (python3-cryptography), not ours; the
// plaintext as base64, or nothing when it does not open.
std::optional<std::string> openedByPython(const std::string& key, const std::string& boxText) {
    const char* script =
        "import base64, sys\n"
        "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
        "key = bytes.fromhex(sys.argv[1]); box = base64.b64decode(sys.argv[2])\n"
        "sys.stdout.write(base64.b64encode(AESGCM(key).decrypt(box[:12], box[12:], None)).decode())\n";
    RunResult opened = testing::run({"/usr/bin/python3", "-c", script, hex(key), boxText});
    if (opened.status != 0) return std::nullopt;
    return opened.out;
}

// Adds an item the way another program might, beside any there already.
void seedKey(const std::string& key) {
    ASSERT_TRUE(testing::addGenericItem(testing::kLoginCollection,
                                        {{"service", "com.quorvel.vault"}, {"account", "key"}}, key));
}

platform::SecureBytes bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// What the box opens to under `key`, or nothing.
std::optional<std::string> openedWith(const std::string& key, const std::string& boxText) {
    auto box = decodeBase64(boxText);
    if (!box) return std::nullopt;
    try {
        auto plaintext = openBox(bytesOf(key), *box);
        return encodeBase64(plaintext);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

RunResult protect(const std::string& input, std::vector<std::string> env = {}) {
    return runAgent({"-protect"}, withInput(input, std::move(env)));
}
RunResult unprotect(const std::string& input, std::vector<std::string> env = {}) {
    return runAgent({"-unprotect"}, withInput(input, std::move(env)));
}

class VaultEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        QUORVEL_REQUIRE_SESSION();
        testing::unlockCollection(testing::kLoginCollection, testing::kSessionKeyringPassword);
        clearVault();
    }
    void TearDown() override {
        if (testing::sessionAvailable()) secretToolRun({"clear"});
    }
};

TEST_F(VaultEndToEnd, FirstRunStoresOneKeyThatLaterRunsUse) {
    RunResult sealed = protect("aGVsbG8=\n");
    ASSERT_EQ(sealed.status, 0) << sealed.err;
    EXPECT_EQ(sealed.err, "");
    EXPECT_EQ(vaultItemCount(), 1);
    std::string listing = testing::run({"secret-tool", "search", "service", "com.quorvel.vault", "account", "key"}).out;
    EXPECT_NE(listing.find("schema = org.freedesktop.Secret.Generic"), std::string::npos);
    std::string key = storedKey();
    ASSERT_EQ(key.size(), 32u);
    EXPECT_EQ(openedWith(key, sealed.out), "aGVsbG8=");

    RunResult opened = unprotect(sealed.out);
    EXPECT_EQ(opened.status, 0) << opened.err;
    EXPECT_EQ(opened.out, "aGVsbG8=");
    EXPECT_EQ(vaultItemCount(), 1);
    EXPECT_EQ(storedKey(), key);
}

TEST_F(VaultEndToEnd, KeyBytesAppearNowhereTheAgentWrites) {
    std::vector<std::string> debug = {"QUORVEL_AUDIO_DEBUG="};
    RunResult sealed = protect("c2VjcmV0", debug);
    ASSERT_EQ(sealed.status, 0) << sealed.err;
    RunResult opened = unprotect(sealed.out, debug);
    RunResult refused = unprotect("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", debug);
    EXPECT_EQ(refused.err, "authenticationFailure\n");
    std::string key = storedKey();
    ASSERT_EQ(key.size(), 32u);
    for (const RunResult* result : {&sealed, &opened, &refused}) {
        for (const std::string& form : {key, hex(key), encodeBase64(bytesOf(key))}) {
            EXPECT_EQ(result->out.find(form), std::string::npos);
            EXPECT_EQ(result->err.find(form), std::string::npos);
        }
    }
    // The one file the agent writes is its empty, private lock file.
    struct stat lock {};
    std::string lockPath = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/quorvel-vault.lock";
    ASSERT_EQ(::lstat(lockPath.c_str(), &lock), 0);
    EXPECT_TRUE(S_ISREG(lock.st_mode));
    EXPECT_EQ(lock.st_size, 0);
    EXPECT_EQ(lock.st_mode & 0777, 0600u);
}

TEST_F(VaultEndToEnd, InputEdgeCases) {
    // A shell's echo adds a line feed: accepted, and not part of the bytes.
    RunResult echoed = protect("Zm9vYmFy\n");
    ASSERT_EQ(echoed.status, 0) << echoed.err;
    EXPECT_EQ(unprotect(echoed.out + "\r\n").out, "Zm9vYmFy");

    // A line break inside is refused, with nothing on stdout.
    for (const char* broken : {"Zm9v\nYmFy", "Zm9v YmFy", "Zm9vYmF"}) {
        for (const char* option : {"-protect", "-unprotect"}) {
            RunResult refused = runAgent({option}, withInput(broken));
            EXPECT_EQ(refused.status, 1) << option << ' ' << broken;
            EXPECT_EQ(refused.err, "stdin is not base64\n");
            EXPECT_EQ(refused.out, "");
        }
    }

    // Empty input: a 40-character box that opens to nothing with status 0.
    RunResult empty = protect("");
    ASSERT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(empty.out.size(), 40u);
    RunResult nothing = unprotect(empty.out);
    EXPECT_EQ(nothing.status, 0) << nothing.err;
    EXPECT_EQ(nothing.out, "");

    // Input that is not UTF-8 text is refused: sealing nothing in its place
    // would lose the owner's bytes. To unprotect it is a box too short.
    RunResult invalid = protect("aGVsbG8=\xFF");
    EXPECT_EQ(invalid.status, 1);
    EXPECT_EQ(invalid.err, "stdin is not base64\n");
    EXPECT_EQ(invalid.out, "");
    RunResult invalidBox = unprotect("\xC0\xAF");
    EXPECT_EQ(invalidBox.status, 1);
    EXPECT_EQ(invalidBox.err, "incorrectParameterSize\n");
    EXPECT_EQ(invalidBox.out, "");

    // Standard input that cannot be read is an error, never an empty text.
    RunResult unreadable = testing::run({"sh", "-c", "exec \"$0\" -protect < /", testing::agentPath()});
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_EQ(unreadable.err, "stdin unreadable\n");
    EXPECT_EQ(unreadable.out, "");
}

// GLib's default writer puts debug messages on stdout; libsecret logs some.
// Inherited G_MESSAGES_DEBUG must never reach the base64 on stdout, and
// without the agent's own debug switch nothing reaches stderr either.
TEST_F(VaultEndToEnd, LibraryDebugMessagesNeverReachStdout) {
    const std::regex base64Only("[A-Za-z0-9+/]*={0,2}");
    for (bool agentDebug : {false, true}) {
        std::vector<std::string> env = {"G_MESSAGES_DEBUG=all"};
        if (agentDebug) env.push_back("QUORVEL_AUDIO_DEBUG=");
        RunResult sealed = protect("aGVsbG8=", env);
        ASSERT_EQ(sealed.status, 0) << sealed.err;
        EXPECT_TRUE(std::regex_match(sealed.out, base64Only)) << sealed.out;
        RunResult opened = unprotect(sealed.out, env);
        ASSERT_EQ(opened.status, 0) << opened.err;
        EXPECT_EQ(opened.out, "aGVsbG8=");
        if (agentDebug) {
            // GIO's own debug line about the bus authentication shows there.
            EXPECT_NE(sealed.err.find("GLib-GIO-DEBUG"), std::string::npos) << sealed.err;
        } else {
            EXPECT_EQ(sealed.err, "");
            EXPECT_EQ(opened.err, "");
        }
    }
}

TEST_F(VaultEndToEnd, EverySealDiffersAndAnAlteredBoxFails) {
    RunResult first = protect("AAECAwQF");
    RunResult second = protect("AAECAwQF");
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(first.out, second.out);
    EXPECT_EQ(unprotect(first.out).out, "AAECAwQF");
    EXPECT_EQ(unprotect(second.out).out, "AAECAwQF");

    auto box = *decodeBase64(first.out);
    box[box.size() / 2] ^= 0x04;
    RunResult altered = unprotect(encodeBase64(box));
    EXPECT_EQ(altered.status, 1);
    EXPECT_EQ(altered.err, "authenticationFailure\n");
    EXPECT_EQ(altered.out, "");
}

TEST_F(VaultEndToEnd, CommandLineOrderAndFailureStopsLaterCommands) {
    RunResult both = runAgent({"-unprotect", "-PROTECT"}, withInput("AAECAwQF"));
    ASSERT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(unprotect(both.out).out, "AAECAwQF");

    // A failed -unprotect ends the process before -watch runs.
    RunResult failed = runAgent({"-watch", "-unprotect"}, withInput("not base64!", {}, 5000ms));
    EXPECT_FALSE(failed.timedOut);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "stdin is not base64\n");
    EXPECT_EQ(failed.out, "");
}

TEST_F(VaultEndToEnd, ExistingKeyIsUsedAndNothingAdded) {
    std::string key;
    for (int i = 0; i < 32; ++i) key.push_back(char(i * 37));  // a NUL first: no text lookup may cut it
    seedKey(key);
    RunResult sealed = protect("aGVsbG8=");
    ASSERT_EQ(sealed.status, 0) << sealed.err;
    EXPECT_EQ(openedWith(key, sealed.out), "aGVsbG8=");
    EXPECT_EQ(vaultItemCount(), 1);
}

// The item's identity is its service and account, whoever stored it:
// secret-tool may write no schema name, other programs write their own.
TEST_F(VaultEndToEnd, KeyStoredByAnotherToolIsTheOneUsed) {
    const std::string key = "0123456789abcdefghijklmnopqrstuv";
    struct Stored {
        const char* how;
        std::vector<std::string> schema;  // extra attributes before service and account
    };
    const std::vector<Stored> cases = {
        {"secret-tool store, no schema name", {}},
        {"another program's schema", {"xdg:schema", "org.example.Other"}},
    };
    for (const auto& stored : cases) {
        clearVault();
        std::vector<std::string> command = {"secret-tool", "store", "--label=x"};
        command.insert(command.end(), stored.schema.begin(), stored.schema.end());
        command.insert(command.end(), kItem.begin(), kItem.end());
        RunResult made = testing::run(command, withInput(key));
        ASSERT_EQ(made.status, 0) << stored.how << ": " << made.err;
        ASSERT_EQ(vaultItemCount(), 1) << stored.how;
        if (!stored.schema.empty()) {
            ASSERT_NE(secretToolRun({"search", "--all"}).out.find("schema = " + stored.schema[1]), std::string::npos)
                << stored.how << ": the item does not carry that schema name, the case is not set up";
        }

        RunResult sealed = protect("aGVsbG8=");
        ASSERT_EQ(sealed.status, 0) << stored.how << ": " << sealed.err;
        EXPECT_EQ(openedByPython(key, sealed.out), "aGVsbG8=") << stored.how;
        EXPECT_EQ(vaultItemCount(), 1) << stored.how;
        EXPECT_EQ(unprotect(sealed.out).out, "aGVsbG8=") << stored.how;
    }
}

TEST_F(VaultEndToEnd, StoredKeyOfTwentyBytesIsTheWrongSize) {
    seedKey("twenty bytes of key!");
    RunResult refused = protect("aGVsbG8=");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "incorrectKeySize\n");
    EXPECT_EQ(refused.out, "");
}

TEST_F(VaultEndToEnd, SeveralItemsResolveToTheEarliestThenTheSmallest) {
    std::string larger(32, '\xBB'), smaller(32, '\xAA');
    // Different seconds: the earlier one wins, though its bytes are larger.
    seedKey(larger);
    const std::time_t seeded = std::time(nullptr);
    ASSERT_TRUE(testing::eventually([&] { return std::time(nullptr) > seeded; }));
    seedKey(smaller);
    RunResult earliest = protect("AQID");
    ASSERT_EQ(earliest.status, 0) << earliest.err;
    EXPECT_EQ(openedWith(larger, earliest.out), "AQID");
    EXPECT_EQ(vaultItemCount(), 2);

    // The same second: the smaller bytes win.
    bool sameSecond = false;
    for (int attempt = 0; attempt < 5 && !sameSecond; ++attempt) {
        clearVault();
        seedKey(larger);
        seedKey(smaller);
        auto times = createdTimes();
        sameSecond = times.size() == 2 && times[0] == times[1];
    }
    ASSERT_TRUE(sameSecond) << "could not create two items within one second";
    RunResult tie = protect("AQID");
    ASSERT_EQ(tie.status, 0) << tie.err;
    EXPECT_EQ(openedWith(smaller, tie.out), "AQID");
    EXPECT_EQ(vaultItemCount(), 2);
}

// Eight first runs at once, started through `launcher` (a prefix of the
// command line): every one succeeds, and every box opens under the one key
// (a run that waited for the creation lock uses the key its rival stored).
void raceFirstRuns(const std::vector<std::string>& launcher) {
    constexpr int kRunners = 8;
    std::vector<std::string> command = launcher;
    command.push_back(testing::agentPath());
    command.push_back("-protect");
    std::vector<std::unique_ptr<testing::Child>> runners;
    for (int i = 0; i < kRunners; ++i) {
        runners.push_back(std::make_unique<testing::Child>(command));
        runners.back()->write("cmFjZQ==");
    }
    // Every runner waits for the end of its input: release them together.
    for (auto& runner : runners) runner->closeInput();
    std::vector<std::string> boxes;
    for (auto& runner : runners) {
        auto status = runner->wait(15000ms);
        ASSERT_TRUE(status) << "a runner did not finish";
        std::string out = runner->readOut(0, 0ms);
        std::string err = runner->takeErr();
        EXPECT_EQ(*status, 0) << err;
        EXPECT_EQ(err, "");
        if (*status == 0) boxes.push_back(out);
    }
    EXPECT_EQ(vaultItemCount(), 1);
    ASSERT_EQ(boxes.size(), size_t(kRunners));
    std::string key = storedKey();
    for (const auto& box : boxes) EXPECT_EQ(openedWith(key, box), "cmFjZQ==");
}

TEST_F(VaultEndToEnd, RacingFirstRunsLeaveOneKeyThatOpensEveryBox) { raceFirstRuns({}); }

TEST_F(VaultEndToEnd, RacingFirstRunsWithoutRuntimeDirectoryLeaveOneKey) {
    for (int round = 0; round < 3 && !HasFailure(); ++round) {
        clearVault();
        raceFirstRuns({"env", "-u", "XDG_RUNTIME_DIR"});
    }
}

TEST_F(VaultEndToEnd, LockedKeyringRefusesWithoutPrintingAnything) {
    RunResult sealed = protect("aGVsbG8=");
    ASSERT_EQ(sealed.status, 0) << sealed.err;
    {
        testing::LockedCollection locked(testing::kLoginCollection);
        ASSERT_TRUE(locked.locked());
        for (const auto& [option, input] : {std::pair{"-protect", std::string("aGVsbG8=")}, {"-unprotect", sealed.out}}) {
            RunResult refused = runAgent({option}, withInput(input, {}, 15000ms));
            EXPECT_FALSE(refused.timedOut) << option;
            EXPECT_EQ(refused.status, 1) << option;
            EXPECT_EQ(refused.err, "keychain -25299\n") << option;
            EXPECT_EQ(refused.out, "") << option;
        }
    }
    EXPECT_EQ(vaultItemCount(), 1);
    EXPECT_EQ(unprotect(sealed.out).out, "aGVsbG8=");
}

TEST_F(VaultEndToEnd, WithoutRuntimeDirectoryTheLockIsTheUsersOwnFileInTmp) {
    for (const std::vector<std::string>& environment :
         {std::vector<std::string>{}, {"XDG_RUNTIME_DIR=/nonexistent/run"}, {"XDG_RUNTIME_DIR=relative/run"}}) {
        clearVault();
        testing::RunOptions options = withInput("aGVsbG8=", environment);
        if (environment.empty()) options.unset = {"XDG_RUNTIME_DIR"};
        RunResult sealed = runAgent({"-protect"}, options);
        ASSERT_EQ(sealed.status, 0) << sealed.err;
        EXPECT_EQ(vaultItemCount(), 1);
        EXPECT_EQ(openedWith(storedKey(), sealed.out), "aGVsbG8=");
    }
    struct stat lock {};
    std::string lockPath = "/tmp/quorvel-vault-" + std::to_string(::geteuid()) + ".lock";
    ASSERT_EQ(::lstat(lockPath.c_str(), &lock), 0);
    EXPECT_TRUE(S_ISREG(lock.st_mode));
    EXPECT_EQ(lock.st_uid, ::geteuid());
    EXPECT_EQ(lock.st_mode & 0777, 0600u);
}

// Whatever stands at the lock path that is not a plain file of ours is
// reported as an unusable lock (-36), never as an absent service, and
// nothing is stored or followed.
TEST_F(VaultEndToEnd, LinkFifoDirectoryOrForeignFileAtTheLockPathIsReportedAsSuch) {
    std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string lockPath = runtime + "/quorvel-vault.lock";
    std::string target = runtime + "/quorvel-vault-test-precious";
    ASSERT_EQ(testing::run({"sh", "-c", "printf precious > \"$0\"", target}).status, 0);
    struct Planted {
        const char* what;
        std::function<int()> plant;
    };
    const std::vector<Planted> cases = {
        {"symbolic link", [&] { return ::symlink(target.c_str(), lockPath.c_str()); }},
        {"FIFO", [&] { return ::mkfifo(lockPath.c_str(), 0600); }},
        {"directory", [&] { return ::mkdir(lockPath.c_str(), 0700); }},
        // Only root can give a file away; others skip this case.
        {"another user's file", [&] {
             int fd = ::open(lockPath.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666);
             if (fd < 0) return -1;
             int given = ::fchown(fd, 65534, 65534);
             ::close(fd);
             return given == 0 ? 0 : 1;
         }},
    };
    for (const auto& planted : cases) {
        ::unlink(lockPath.c_str());
        int result = planted.plant();
        if (result == 1) {
            ::unlink(lockPath.c_str());
            continue;
        }
        ASSERT_EQ(result, 0) << planted.what;
        RunResult refused = protect("aGVsbG8=");
        if (::unlink(lockPath.c_str()) != 0) ::rmdir(lockPath.c_str());
        EXPECT_FALSE(refused.timedOut) << planted.what;
        EXPECT_EQ(refused.status, 1) << planted.what;
        EXPECT_EQ(refused.err, "keychain -36\n") << planted.what;
        EXPECT_EQ(refused.out, "") << planted.what;
        EXPECT_EQ(vaultItemCount(), 0) << planted.what;
    }
    EXPECT_EQ(testing::run({"cat", target}).out, "precious");
    ::unlink(target.c_str());
}

TEST_F(VaultEndToEnd, LockedKeyringWithoutItemStoresNothing) {
    {
        testing::LockedCollection locked(testing::kLoginCollection);
        ASSERT_TRUE(locked.locked());
        RunResult refused = runAgent({"-protect"}, withInput("aGVsbG8=", {}, 15000ms));
        EXPECT_FALSE(refused.timedOut);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, "keychain -25308\n");
        EXPECT_EQ(refused.out, "");
    }
    EXPECT_EQ(vaultItemCount(), 0);
}

// A unix socket that accepts connections and never says a word: a frozen bus.
class SilentSocket {
public:
    explicit SilentSocket(std::string path) : path_(std::move(path)) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path_.copy(address.sun_path, sizeof address.sun_path - 1);
        ::unlink(path_.c_str());
        listening_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::listen(fd_, 16) == 0;
    }
    ~SilentSocket() {
        if (fd_ >= 0) ::close(fd_);
        ::unlink(path_.c_str());
    }
    SilentSocket(const SilentSocket&) = delete;
    SilentSocket& operator=(const SilentSocket&) = delete;
    bool listening() const { return listening_; }

private:
    std::string path_;
    int fd_ = -1;
    bool listening_ = false;
};

TEST_F(VaultEndToEnd, NoSecretServiceFailsWithinTenSeconds) {
    std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    SilentSocket frozen(runtime + "/quorvel-vault-test-frozen-bus");
    ASSERT_TRUE(frozen.listening());
    for (const std::string& bus : {runtime + "/quorvel-vault-test-no-bus", runtime + "/quorvel-vault-test-frozen-bus"}) {
        auto start = std::chrono::steady_clock::now();
        RunResult refused = protect("aGVsbG8=", {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + bus});
        auto took = std::chrono::steady_clock::now() - start;
        EXPECT_FALSE(refused.timedOut) << bus;
        EXPECT_EQ(refused.status, 1) << bus;
        EXPECT_EQ(refused.err, "keychain -25291\n") << bus;
        EXPECT_EQ(refused.out, "") << bus;
        EXPECT_LT(took, 10s) << bus;
    }
    EXPECT_EQ(vaultItemCount(), 0);
}

// Stops the process that owns the Secret Service name for the life of the
// guard: the bus answers, the service does not.
class FrozenSecretService {
public:
    FrozenSecretService() {
        std::string reply = testing::run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                          "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                                          "string:org.freedesktop.secrets"})
                                .out;
        std::smatch found;
        if (std::regex_search(reply, found, std::regex("uint32 ([0-9]+)"))) pid_ = std::stoi(found[1]);
        if (pid_ > 0 && ::kill(pid_, SIGSTOP) != 0) pid_ = 0;
    }
    ~FrozenSecretService() {
        if (pid_ > 0) ::kill(pid_, SIGCONT);
    }
    FrozenSecretService(const FrozenSecretService&) = delete;
    FrozenSecretService& operator=(const FrozenSecretService&) = delete;
    bool frozen() const { return pid_ > 0; }

private:
    pid_t pid_ = 0;
};

TEST_F(VaultEndToEnd, FrozenSecretServiceFailsWithinTenSeconds) {
    RunResult refused;
    std::chrono::steady_clock::duration took{};
    {
        FrozenSecretService frozen;
        ASSERT_TRUE(frozen.frozen());
        auto start = std::chrono::steady_clock::now();
        refused = protect("aGVsbG8=");
        took = std::chrono::steady_clock::now() - start;
    }
    EXPECT_FALSE(refused.timedOut);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "keychain -25291\n");
    EXPECT_EQ(refused.out, "");
    EXPECT_LT(took, 10s);
}

}  // namespace
}  // namespace quorvel
