// A small program that the build strips and signs (tg_sign_after_strip), so
// that tests can check the build's own signature with the trust built into
// the program, and that a signed program still runs.
int main() {
    return 0;
}
