// A library by the media library's name that lacks its entry point, as a foreign or stale file
// in its place would.
extern "C" __attribute__((visibility("default"))) int mivo_media_fixture()
{
    return 1;
}
