// A module whose version data hold only a block of another language and code page.
extern "C" __attribute__((visibility("default"))) int OtherLanguageModule()
{
    return 1;
}
