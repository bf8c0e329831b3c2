// The program's entry point. Start-up and the polling cycle arrive with the spine.
int main() { return 0; }
