// Holds a precompiled header that the test programs of its kind reuse; never run.
int main() { return 0; }
