// tgsign: the code signer of the build.
//
//   tgsign make-identity [--publisher TEXT] [--signer-not-before TIME] OUTDIR
//       Makes a development identity in OUTDIR: a root authority
//       (root-ca.pem, root-ca-key.pem), a code-signing certificate whose
//       subject's common name is the publisher text, "Brightfold, Inc." by
//       default (codesign.pem, codesign-key.pem), and a time-stamp
//       certificate (timestamp.pem, timestamp-key.pem), all issued by the
//       root. The code-signing certificate is valid from TIME when given
//       (tests of signing times outside it).
//
//   tgsign sign --key K --cert C [--chain PEM]... --tsa-key K --tsa-cert C
//               [--time YYYYMMDDHHMMSSZ] [--stamp legacy|rfc3161] FILE
//       Appends a signature to FILE (see platform/signature_format.h),
//       time-stamped at --time (default: now) with the legacy
//       counter-signature (default) or an RFC 3161 token. An already signed
//       file is refused: signatures are made on freshly built (and
//       stripped) files.
//
// Exit codes: 0 done, 1 failure, 2 bad command line.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "identity.h"
#include "pem_files.h"
#include "sign.h"

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

int Usage() {
    std::fprintf(
        stderr,
        "usage: tgsign make-identity [--publisher TEXT] [--signer-not-before TIME] OUTDIR\n"
        "       tgsign sign --key K --cert C [--chain PEM]... --tsa-key K --tsa-cert C\n"
        "                   [--time YYYYMMDDHHMMSSZ] [--stamp legacy|rfc3161] FILE\n");
    return kUsage;
}

int Failed(const std::string& message) {
    std::fprintf(stderr, "tgsign: %s\n", message.c_str());
    return kFailed;
}

// Options of the form "--name value" (those in `repeatable` may come more
// than once) followed by exactly one operand.
struct Arguments {
    std::multimap<std::string, std::string> options;
    std::string operand;

    std::string value(const std::string& name) const {
        auto found = options.find(name);
        return found == options.end() ? std::string() : found->second;
    }
};

bool ParseArguments(int argc, char** argv, const std::vector<std::string>& known,
                    const std::vector<std::string>& repeatable, Arguments* arguments) {
    auto listed = [](const std::vector<std::string>& names, const std::string& name) {
        for (const std::string& each : names) {
            if (each == name) return true;
        }
        return false;
    };
    for (int i = 2; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.rfind("--", 0) != 0) {
            if (!arguments->operand.empty()) return false;
            arguments->operand = word;
            continue;
        }
        const std::string name = word.substr(2);
        if (!listed(known, name) || i + 1 == argc) return false;
        if (arguments->options.count(name) && !listed(repeatable, name)) return false;
        arguments->options.emplace(name, argv[++i]);
    }
    return !arguments->operand.empty();
}

int MakeIdentityCommand(int argc, char** argv) {
    Arguments arguments;
    if (!ParseArguments(argc, argv, {"publisher", "signer-not-before"}, {}, &arguments))
        return Usage();
    std::string publisher =
        arguments.options.count("publisher") ? arguments.value("publisher") : "Brightfold, Inc.";
    if (publisher.empty()) return Failed("the publisher text must not be empty");

    tgsign::Identity identity;
    if (!tgsign::MakeIdentity(publisher, &identity, arguments.value("signer-not-before")))
        return Failed("cannot make the identity");
    const std::filesystem::path directory = arguments.operand;
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) return Failed("cannot create " + directory.string());
    auto path = [&directory](const char* name) { return (directory / name).string(); };
    const bool written =
        tgsign::WriteCertificate(path("root-ca.pem"), identity.root.get()) &&
        tgsign::WritePrivateKey(path("root-ca-key.pem"), identity.rootKey.get()) &&
        tgsign::WriteCertificate(path("codesign.pem"), identity.signer.get()) &&
        tgsign::WritePrivateKey(path("codesign-key.pem"), identity.signerKey.get()) &&
        tgsign::WriteCertificate(path("timestamp.pem"), identity.stamp.get()) &&
        tgsign::WritePrivateKey(path("timestamp-key.pem"), identity.stampKey.get());
    return written ? kDone : Failed("cannot write the identity to " + directory.string());
}

int SignCommand(int argc, char** argv) {
    Arguments arguments;
    const std::vector<std::string> known = {"key",      "cert", "chain", "tsa-key",
                                            "tsa-cert", "time", "stamp"};
    if (!ParseArguments(argc, argv, known, {"chain"}, &arguments)) return Usage();
    const std::string kind = arguments.value("stamp");
    if (!kind.empty() && kind != "legacy" && kind != "rfc3161") return Usage();
    for (const char* required : {"key", "cert", "tsa-key", "tsa-cert"}) {
        if (!arguments.options.count(required)) return Usage();
    }

    tgsig::UniqueKey key = tgsign::ReadPrivateKey(arguments.value("key"));
    tgsig::UniqueCert cert = tgsign::ReadCertificate(arguments.value("cert"));
    tgsig::UniqueKey stampKey = tgsign::ReadPrivateKey(arguments.value("tsa-key"));
    tgsig::UniqueCert stampCert = tgsign::ReadCertificate(arguments.value("tsa-cert"));
    if (!key || !cert) return Failed("cannot read the signing key and certificate");
    if (!stampKey || !stampCert) return Failed("cannot read the time-stamp key and certificate");
    std::vector<tgsig::UniqueCert> chain;
    auto chainFiles = arguments.options.equal_range("chain");
    for (auto it = chainFiles.first; it != chainFiles.second; ++it) {
        if (!tgsign::ReadCertificates(it->second, &chain))
            return Failed("cannot read " + it->second);
    }

    tgsign::SignRequest request;
    request.key = key.get();
    request.cert = cert.get();
    for (const tgsig::UniqueCert& each : chain) request.chain.push_back(each.get());
    request.stamp = tgsign::StampRequest{stampKey.get(), stampCert.get(), arguments.value("time")};
    if (kind == "rfc3161") request.stamp->kind = tgsign::StampKind::Rfc3161;
    std::string error;
    if (!tgsign::SignFileInPlace(arguments.operand, request, &error)) return Failed(error);
    return kDone;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    if (std::strcmp(argv[1], "make-identity") == 0) return MakeIdentityCommand(argc, argv);
    if (std::strcmp(argv[1], "sign") == 0) return SignCommand(argc, argv);
    return Usage();
}
