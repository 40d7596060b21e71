console.log('#### UserScript AT_DOCUMENT_END ####');
