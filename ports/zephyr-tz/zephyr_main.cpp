// The platform's entry on its main thread.
int tazmel_main();

int main(void) { return tazmel_main(); }
