#pragma once

#include <QString>

// Remembered passwords, protected per user with libsodium secretbox.
// The 32-byte key lives in the desktop keyring (QtKeychain) when one answers within a short
// time, otherwise in a per-user key file (mode 0600) in the user's config folder, never
// beside Sys.dat.

// Marker that tells a protected value apart from the older plain/Base64 ones.
inline constexpr char ProtectedPasswordMarker[] = "{QVP1}";

// Marker + Base64(nonce | secretbox ciphertext). Empty input gives an empty value; an empty
// value is also returned if no key could be had (the password is then not remembered).
QString protectPassword(const QString &plain);
// Marked: decrypted; tampered or undecryptable gives an empty text.
// Unmarked: an older entry, Base64 of the password decoded (or a plain password as it is).
QString unprotectPassword(const QString &stored);
bool isProtectedPassword(const QString &stored);

// Tests and headless runs: skip the desktop keyring and use the key file only.
void setKeyringEnabled(bool enabled);
// Path of the fallback key file.
QString credentialKeyFilePath();
// Forgets the cached key (tests that change HOME between cases).
void resetCredentialKeyCache();
