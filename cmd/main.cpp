// Placeholder entry point until the command table exists.
int main() { return 0; }
