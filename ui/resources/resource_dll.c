/* The resource library holds images only; the program loads it as a data file. */
int qira_resource_v9_placeholder;
